// The maker's web pages that the program opens in the system's browser.

import { invokePlugin } from '../channel/ipc';

export const MAKER_SITE = 'https://kova.md';
export const DOWNLOAD_PAGE = `${MAKER_SITE}/download.html`;
export const STORE_PAGE = 'https://apps.microsoft.com/detail/kova-md';
export const FEEDBACK_PAGE = `${MAKER_SITE}/feedback`;

export function openInBrowser(url: string): Promise<void> {
  return invokePlugin<void>('opener', 'open_url', { url });
}
