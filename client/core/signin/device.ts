import { bridge } from '../bridge/index.ts';

/** The device label for the login session; a failure simply leaves it out. */
export async function deviceLabel(): Promise<string | null> {
  try {
    return (await bridge.deviceLabel()) || null;
  } catch {
    return null;
  }
}
