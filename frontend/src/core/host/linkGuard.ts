// Links clicked in documents never navigate the app's page: cloud document
// links open in the program, web, mail and phone links open outside after the
// user agrees.

import { commandRegistry } from '../registries/registries';
import { appConfirm } from './confirm';
import { invokePlugin } from '../channel/ipc';
import { CLOUD_SITE_HOST, openCloudDoc } from '../seams';
import { escapeRegExp } from '../search/variantSearch';

// Built on first use: the cloud's host is configured at start-up.
let cloudDocLink: { host: string; pattern: RegExp } | null = null;

/** The slug of a link to a cloud document's public page, or null. */
export function cloudDocSlug(href: string): string | null {
  if (cloudDocLink?.host !== CLOUD_SITE_HOST) {
    const pattern = new RegExp(
      `^https?://(?:www\\.)?${escapeRegExp(CLOUD_SITE_HOST)}/p/([A-Za-z0-9_-]{1,64})(?:[/?#]|$)`,
      'i',
    );
    cloudDocLink = { host: CLOUD_SITE_HOST, pattern };
  }
  return cloudDocLink.pattern.exec(href)?.[1] ?? null;
}

export async function confirmExternalLink(
  href: string,
  message = 'This link will open in your default browser.',
): Promise<void> {
  let copied = false;
  const confirmed = await appConfirm({
    title: 'Open External Link',
    message,
    detail: href,
    confirmLabel: 'Open Link',
    extra: {
      label: 'Copy',
      doneLabel: 'Copied',
      run: async () => {
        copied = true;
        await commandRegistry.execute('kova.core.copyLinkTarget', { href });
      },
    },
  });
  if (!confirmed || copied) return;
  try {
    await invokePlugin('opener', 'open_url', { url: href });
  } catch (err) {
    console.error('Failed to open external link', err);
  }
}

/** True when the link was taken care of (opened, or asked about). */
export function handleAppLink(href: string): boolean {
  const slug = cloudDocSlug(href);
  if (slug) {
    openCloudDoc(slug).catch((err) => console.error('[nav-guard] cloud link failed', err));
    return true;
  }
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(href)?.[1]?.toLowerCase();
  const message =
    scheme === 'http' || scheme === 'https'
      ? 'This link will open in your default browser.'
      : scheme === 'mailto'
        ? 'This link will open in your email app.'
        : scheme === 'tel'
          ? 'This link will open in your phone app.'
          : null;
  if (!message) return false;
  void confirmExternalLink(href, message);
  return true;
}

const XLINK = 'http://www.w3.org/1999/xlink';
// Everything a click can follow: HTML links, image-map areas and SVG links
// (whose address may sit in xlink:href).
const NAVIGATING = 'a, area';

function linkTarget(link: Element): string | null {
  return link.getAttribute('href') ?? link.getAttributeNS(XLINK, 'href') ?? link.getAttribute('xlink:href') ?? null;
}

/** The element a click on the target would follow, or null. */
export function navigatingElement(target: EventTarget | null): Element | null {
  const element = target as Element | null;
  if (!element?.closest) return null;
  return element.closest(NAVIGATING);
}

/** Installs the guard on clicks, window.open and form submissions; returns its removal. */
export function installLinkGuard(): () => void {
  const originalOpen = window.open;
  window.open = ((url?: string | URL) => {
    if (url) handleAppLink(String(url));
    return null;
  }) as typeof window.open;

  const onClick = (e: MouseEvent) => {
    if (e.defaultPrevented || (e.button !== 0 && e.button !== 1)) return;
    const target = e.target as Element | null;
    if (!target?.closest || (target as HTMLElement).isContentEditable || target.closest('[contenteditable="true"]'))
      return;
    const link = navigatingElement(target);
    if (!link) return;
    const href = linkTarget(link);
    if (!href || href.startsWith('#')) return;
    e.preventDefault();
    e.stopPropagation();
    if (!handleAppLink(href)) {
      console.warn(`[nav-guard] swallowed unhandled link "${href}" — give this UI a real handler`);
    }
  };
  // A submission never navigates the page; the app's own submit handlers (a search box's Enter) still run.
  const onSubmit = (e: Event) => e.preventDefault();
  window.addEventListener('click', onClick);
  window.addEventListener('auxclick', onClick);
  window.addEventListener('submit', onSubmit, true);
  return () => {
    window.open = originalOpen;
    window.removeEventListener('click', onClick);
    window.removeEventListener('auxclick', onClick);
    window.removeEventListener('submit', onSubmit, true);
  };
}
