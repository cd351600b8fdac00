export { SearchBackground } from './Background.tsx';
export { SearchButton } from './SearchButton.tsx';
export { SearchNavigationContext, type SearchNavigation } from './navigation.ts';
export { search, searchStore } from './store.ts';
export { useSearchCovering } from './useSearchCovering.ts';
export { WithSearch } from './WithSearch.tsx';
