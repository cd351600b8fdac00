import { QueryClient } from '@tanstack/react-query';

/** The page's one query cache; the API client sets its defaults when it plugs in. */
export const queryClient = new QueryClient();
