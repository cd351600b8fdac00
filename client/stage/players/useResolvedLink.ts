import type { LinkResolutionResult } from '@jabberden/contract';
import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import type { ApiError } from '../../core/api/errors.ts';
import { apiQueryOptions } from '../../core/api/query.ts';
import { RESOLVE_FRESH_MS } from './resolve.ts';

/** What the service makes of a link; null asks nothing. Fresh for 10 minutes, never retried by itself. */
export function useResolvedLink(
  url: string | null,
): UseQueryResult<LinkResolutionResult, ApiError> {
  return useQuery<LinkResolutionResult, ApiError>({
    ...apiQueryOptions('media.resolve', { body: { url: url ?? '' } }),
    enabled: url !== null,
    staleTime: RESOLVE_FRESH_MS,
    retry: false,
  });
}
