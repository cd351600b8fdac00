import type { Row, Sql } from './database.ts';
import type { InviteRow, Storage } from './types.ts';

type InviteStore = Pick<Storage, 'createInvite' | 'getInvite' | 'listInvites' | 'revokeInvite'>;

export function toInvite(r: Row): InviteRow {
  return {
    code: r.code as string,
    createdBy: (r.created_by as string | null) ?? null,
    createdAt: r.created_at as number,
    expiresAt: (r.expires_at as number | null) ?? null,
    maxUses: (r.max_uses as number | null) ?? null,
    uses: r.uses as number,
    revoked: r.revoked === 1,
  };
}

export function inviteStore(sql: Sql): InviteStore {
  return {
    async createInvite(i) {
      sql.run(
        'INSERT INTO invites (code, created_by, created_at, expires_at, max_uses, uses, revoked) VALUES (?, ?, ?, ?, ?, ?, ?)',
        i.code,
        i.createdBy,
        i.createdAt,
        i.expiresAt,
        i.maxUses,
        i.uses,
        i.revoked ? 1 : 0,
      );
    },

    async getInvite(code) {
      const r = sql.get('SELECT * FROM invites WHERE code = ?', code);
      return r ? toInvite(r) : null;
    },

    async listInvites() {
      return sql.all('SELECT * FROM invites ORDER BY created_at DESC, code').map(toInvite);
    },

    async revokeInvite(code) {
      return sql.run('UPDATE invites SET revoked = 1 WHERE code = ?', code).changes > 0;
    },
  };
}
