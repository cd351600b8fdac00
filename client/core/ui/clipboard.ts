import { toast } from './toast/toasts.ts';

/** Puts a link on the clipboard and says whether that worked. */
export async function copyLink(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
    toast.success({ title: 'Link gekopieerd' });
  } catch {
    toast.error({ title: 'Kopiëren lukte niet. Selecteer de link en kopieer hem zelf.' });
  }
}
