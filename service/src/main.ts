// The development service: npx tsx service/src/main.ts --port 7580 --data .data
import { startService } from './app.ts';
import { parseCli, usage } from './config.ts';
import { DataFolderInUse } from './storage/database.ts';

async function main(): Promise<void> {
  let config;
  try {
    config = parseCli(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${(err as Error).message}\n\n${usage}`);
    process.exit(2);
  }
  let service;
  try {
    service = await startService(config);
  } catch (err) {
    if (err instanceof DataFolderInUse) {
      process.stderr.write(
        `De gegevensmap ${config.dataDir} is al in gebruik door een andere dienst.\n`,
      );
      process.exit(1);
    }
    throw err;
  }
  const out = process.stdout;
  out.write(`Jabberden-dienst luistert op ${service.url} (gegevens in ${config.dataDir})\n`);
  if (service.seeded) {
    out.write('\nNieuwe groep aangemaakt. Deze wachtwoorden zie je maar één keer:\n');
    for (const a of service.seeded.accounts)
      out.write(`  ${a.role.padEnd(7)} ${a.username.padEnd(10)} ${a.password}\n`);
    out.write(`Uitnodiging: ${service.seeded.invite.url}\n\n`);
  }
  if (service.ownerReset) {
    out.write(
      `Nieuw wachtwoord voor ${service.ownerReset.username} (alleen nu te zien): ${service.ownerReset.password}\n`,
    );
  } else if (!service.seeded) {
    out.write('Wachtwoord van de eigenaar kwijt? Start eenmaal met --reset-owner-password.\n');
  }
  if (!service.seeded && service.inviteUrl) out.write(`Uitnodiging: ${service.inviteUrl}\n`);
  if (!service.seeded && config.seedDemo) {
    out.write('--seed-demo vult alleen een lege gegevensmap; deze had al een groep.\n');
  }
  if (config.statusJson) {
    out.write(
      JSON.stringify({
        listening: service.url,
        port: service.port,
        seeded: service.seeded,
        ownerReset: service.ownerReset,
      }) + '\n',
    );
  }

  let stopping = false;
  const stop = (signal: string) => {
    if (stopping) return;
    stopping = true;
    out.write(`\n${signal}: de dienst stopt.\n`);
    service.close().then(
      () => process.exit(0),
      (err: unknown) => {
        console.error(err);
        process.exit(1);
      },
    );
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

main().catch((err: unknown) => {
  console.error('de dienst kon niet starten:', err);
  process.exit(1);
});
