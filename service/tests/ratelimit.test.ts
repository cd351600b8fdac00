import { routes } from '@jabberden/contract';
import { registration } from '@jabberden/contract/testing';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RateLimiter } from '../src/ratelimit.ts';
import { call, startTestService, type TestService } from './helpers.ts';

describe('sliding window', () => {
  it('allows max calls in any window of perMs and frees them as they age', () => {
    let now = 1_000_000;
    const limiter = new RateLimiter(() => now);
    const { max, perMs } = routes['sounds.play'].rateLimit;
    for (let i = 0; i < max; i++) {
      expect(limiter.take('k', max, perMs).ok).toBe(true);
      now += 100;
    }
    const refused = limiter.take('k', max, perMs);
    expect(refused).toEqual({ ok: false, retryAfterMs: perMs - max * 100 });
    expect(limiter.take('other', max, perMs).ok).toBe(true);
    now = 1_000_000 + perMs; // the first call has left the window
    expect(limiter.take('k', max, perMs).ok).toBe(true);
    expect(limiter.take('k', max, perMs).ok).toBe(false);
  });
});

describe('limits of the route table', () => {
  let s: TestService;
  beforeAll(async () => {
    s = await startTestService({ rateLimits: true });
  });
  afterAll(async () => {
    await s.stop();
  });

  it('counts sign-ins per client address and answers 429 rate_limited above the limit', async () => {
    const owner = s.seeded!.accounts[0]!;
    let accepted = 1; // the helper signed in once already
    let refused = null;
    for (let i = 0; i < 15 && !refused; i++) {
      const res = await call(s.url, 'POST', '/api/auth/login', {
        body: { username: owner.username, password: owner.password },
      });
      if (res.status === 200) accepted++;
      else refused = res;
    }
    expect(accepted).toBe(routes['auth.login'].rateLimit.max);
    expect(refused!.status).toBe(429);
    expect(refused!.body.error.code).toBe('rate_limited');
    expect(Number(refused!.headers.get('retry-after'))).toBeGreaterThan(0);
    // Other routes of the same address have their own count.
    expect((await call(s.url, 'GET', '/api/meta')).status).toBe(200);
  });

  it('counts posts per account, so one busy member does not block another', async () => {
    const ch = (await call(s.url, 'GET', '/api/channels', { token: s.ownerToken })).body.channels[0]
      .id;
    const { max } = routes['messages.create'].rateLimit;
    for (let i = 0; i < max; i++) {
      const res = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
        token: s.ownerToken,
        body: { content: `#${i}` },
      });
      expect(res.status).toBe(200);
    }
    const over = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: s.ownerToken,
      body: { content: 'te veel' },
    });
    expect([over.status, over.body.error.code]).toEqual([429, 'rate_limited']);
    // Registering a second account (its own ip-counted route) and posting works.
    const inv = await call(s.url, 'POST', '/api/invites', { token: s.ownerToken, body: {} });
    const reg = await call(s.url, 'POST', '/api/auth/register', {
      body: registration(inv.body.code, 'tweede', { displayName: 'Tweede' }),
    });
    const other = await call(s.url, 'POST', `/api/channels/${ch}/messages`, {
      token: reg.body.token,
      body: { content: 'ik mag wel' },
    });
    expect(other.status).toBe(200);
  });
});
