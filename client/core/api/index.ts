import { queryClient } from '../query.ts';
import { plugApi, type ApiPort } from '../seams.ts';
import { plugFailureReader } from '../ui/failure.ts';
import { apiWithToken, configureApi } from './client.ts';
import { ApiError } from './errors.ts';
import { applyQueryDefaults } from './query.ts';

/** The session's view of the API client: its configuration, and sign-out's own call. */
export const apiPort: ApiPort = {
  configure: (setup) => configureApi(setup),
  logout: (token, timeoutMs) => apiWithToken(token)('auth.logout', {}, { timeoutMs }),
};

/** Plugs the API client into the session, the failure texts and the query cache. */
export function installApi(): void {
  plugApi(apiPort);
  plugFailureReader((error) => (error instanceof ApiError ? error.message : null));
  applyQueryDefaults(queryClient);
}

export { api, resolveAssetUrl } from './client.ts';
export { ApiError, failureText, isRetryable } from './errors.ts';
export { apiKey, invalidateRoute, useApiMutation, useApiQuery } from './query.ts';
