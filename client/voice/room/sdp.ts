import type { PublishProfile } from './types.ts';

// The sending side of Opus is steered by the session description it is given
// by the other end: its fmtp line says which bitrate, channel count and DTX it
// takes, and the order of the payload types which codec is sent. Each member
// rewrites what it receives with its own profile, so what it sends follows it.

const OPUS = /^a=rtpmap:(\d+) opus\/48000(?:\/2)?\s*$/i;
const RED = /^a=rtpmap:(\d+) red\/48000(?:\/2)?\s*$/i;

function fmtpOf(lines: string[], pt: string): number {
  return lines.findIndex((l) => l.startsWith(`a=fmtp:${pt} `));
}

function setParams(line: string, pt: string, wanted: Record<string, string>): string {
  const params = new Map<string, string>();
  for (const part of line.slice(`a=fmtp:${pt} `.length).split(';')) {
    const [k, ...v] = part.trim().split('=');
    if (k) params.set(k.toLowerCase(), v.join('='));
  }
  for (const [k, v] of Object.entries(wanted)) params.set(k, v);
  return `a=fmtp:${pt} ${[...params].map(([k, v]) => `${k}=${v}`).join(';')}`;
}

/** Runs `rewrite` over the lines of every audio section of a session description. */
function mapAudio(sdp: string, rewrite: (lines: string[]) => string[]): string {
  const eol = sdp.includes('\r\n') ? '\r\n' : '\n';
  const sections = sdp.split(/\r?\n(?=m=)/);
  return sections
    .map((section) =>
      section.startsWith('m=audio') ? rewrite(section.split(/\r?\n/)).join(eol) : section,
    )
    .join(eol);
}

const opusPayloads = (lines: string[]) =>
  lines.map((l) => OPUS.exec(l)?.[1]).filter((pt): pt is string => pt !== undefined);

/** Sets parameters on every Opus payload's fmtp line, adding the line where it is missing. */
function setOpus(lines: string[], wanted: Record<string, string>): void {
  for (const pt of opusPayloads(lines)) {
    const at = fmtpOf(lines, pt);
    if (at >= 0) lines[at] = setParams(lines[at]!, pt, wanted);
    else {
      const rtpmap = lines.findIndex((l) => l.startsWith(`a=rtpmap:${pt} `));
      lines.splice(rtpmap + 1, 0, setParams(`a=fmtp:${pt} `, pt, wanted));
    }
  }
}

/** Rewrites the audio sections of a session description for the profile. */
export function tuneOpus(sdp: string, profile: PublishProfile): string {
  return mapAudio(sdp, (input) => {
    let lines = input;
    setOpus(lines, {
      maxaveragebitrate: String(profile.maxBitrate),
      stereo: profile.stereo ? '1' : '0',
      'sprop-stereo': profile.stereo ? '1' : '0',
      usedtx: profile.dtx ? '1' : '0',
    });
    const red = lines.map((l) => RED.exec(l)?.[1]).filter((pt): pt is string => pt !== undefined);
    if (red.length > 0) {
      const m = lines[0]!.split(' ');
      const head = m.slice(0, 3);
      let payloads = m.slice(3);
      if (profile.red) {
        // Redundancy first, so it is what is sent; Opus stays as what it carries.
        payloads = [...red, ...payloads.filter((p) => !red.includes(p))];
      } else {
        payloads = payloads.filter((p) => !red.includes(p));
        lines = lines.filter(
          (l) =>
            !red.some((pt) => l.startsWith(`a=rtpmap:${pt} `) || l.startsWith(`a=fmtp:${pt} `)),
        );
      }
      lines[0] = [...head, ...payloads].join(' ');
    }
    return lines;
  });
}

/**
 * A member's own description: its decoder takes two channels only when it says so, so
 * every member accepts stereo; a sender on a mono profile still sends one channel.
 */
export function acceptStereo(sdp: string): string {
  return mapAudio(sdp, (lines) => {
    setOpus(lines, { stereo: '1' });
    return lines;
  });
}
