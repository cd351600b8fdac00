import { invitePattern } from '@jabberden/contract';
import { parseDeepLink } from '../bridge/deepLinks.ts';

// What a member pastes: a bare code or token, an app link, or the service's own web link.

const RESET_TOKEN = /^[A-Za-z0-9_-]{1,128}$/;
const WEB = /^https?:/i;

function webUrl(text: string): URL | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

const withoutFinalSlash = (path: string) => (path.endsWith('/') ? path.slice(0, -1) : path);

/** The invite code in a pasted code, `jabberden:` link or `/uitnodiging/{code}` address; null when there is none. */
export function inviteCodeFrom(pasted: string): string | null {
  const text = pasted.trim();
  if (invitePattern.test(text)) return text;
  if (!WEB.test(text)) {
    const link = parseDeepLink(text);
    return link?.kind === 'invite' ? link.code : null;
  }
  const url = webUrl(text);
  if (!url) return null;
  const match = /^\/uitnodiging\/([^/]+)$/.exec(withoutFinalSlash(url.pathname));
  if (!match) return null;
  let code: string;
  try {
    code = decodeURIComponent(match[1]!);
  } catch {
    return null;
  }
  return invitePattern.test(code) ? code : null;
}

/** The reset token in a pasted token, `jabberden:` link or `/herstel#{token}` address; null when there is none. */
export function resetTokenFrom(pasted: string): string | null {
  const text = pasted.trim();
  if (RESET_TOKEN.test(text)) return text;
  if (!WEB.test(text)) {
    const link = parseDeepLink(text);
    return link?.kind === 'reset' ? link.token : null;
  }
  const url = webUrl(text);
  if (!url || withoutFinalSlash(url.pathname) !== '/herstel') return null;
  const token = url.hash.replace(/^#/, '');
  return RESET_TOKEN.test(token) ? token : null;
}
