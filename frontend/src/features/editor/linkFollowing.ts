// Following links in a document being read: wiki links through the library,
// headings of the same page, files next to the document, published cloud
// documents, web, mail and phone addresses. Nothing opens inside the view.

import { useAppStore } from '../../core/store/appStore';
import { backendCommands } from '../../core/channel/backendCommands';
import { invokePlugin } from '../../core/channel/ipc';
import { hostServices } from '../../core/host/hostServices';
import { appAlert } from '../../core/host/confirm';
import { cloudDocSlug, confirmExternalLink } from '../../core/host/linkGuard';
import { openCloudDoc, openCloudWikilink, zephPersist } from '../../core/seams';
import { isTextFileName } from '../../core/paths/codeFiles';
import { isCloudDocPath, revealInDocument } from '../../render';

const XLINK = 'http://www.w3.org/1999/xlink';

export function isLocalDocLink(link: string): boolean {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(link) && !/^file:\/\//i.test(link)) return false;
  if (/^(mailto|tel|sms):/i.test(link)) return false;
  const path = link.split('#')[0].split('?')[0];
  return /\.(md|mdx|markdown)$/i.test(path);
}

export function docFolderOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at > 0 ? path.slice(0, at) : '';
}

/** An absolute path with "/" separators and the link's anchor kept, or null without a folder to resolve against. */
export function resolveDocLink(link: string, docPath: string): string | null {
  const hash = link.indexOf('#');
  const pathPart = hash < 0 ? link : link.slice(0, hash);
  const anchor = hash < 0 ? '' : link.slice(hash);
  let path = decodeURIComponent(pathPart.split('?')[0]).replace(/\\/g, '/');
  if (/^file:\/\//i.test(path)) path = '/' + path.slice('file://'.length).replace(/^\/+/, '');
  if (path.startsWith('/') || /^[a-z]:\//i.test(path)) return path + anchor;
  const base = docFolderOf(docPath).replace(/\\/g, '/');
  if (!base) return null;
  const rooted = base.startsWith('/');
  const pieces = base.split('/').filter(Boolean);
  for (const piece of path.split('/')) {
    if (piece === '' || piece === '.') continue;
    if (piece === '..') pieces.pop();
    else pieces.push(piece);
  }
  return (rooted ? '/' : '') + pieces.join('/') + anchor;
}

function linkTargetOf(link: Element): string | null {
  const href = link.getAttribute('href');
  if (href) return href;
  const svgHref = (link as unknown as { href?: { baseVal?: string } }).href?.baseVal;
  if (svgHref) return svgHref;
  return link.getAttributeNS(XLINK, 'href') || null;
}

function activeDocTab() {
  const s = useAppStore.getState();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  return tab && tab.kind === 'doc' ? tab : null;
}

function openLocal(path: string): void {
  try {
    hostServices()
      .openFile(path)
      .catch((err: unknown) => console.error('Failed to open local link', err));
  } catch (err) {
    console.error('Failed to open local link', err);
  }
}

// eslint-disable-next-line no-control-regex -- control characters are what must go from a file name
const unsafeName = /[/\\:*?<>|"\u0000-\u001f]/g;

/** Creates (unless it exists) the note of a wiki link in the document's library folder, else its folder. */
export async function createConceptDoc(name: string, docPath: string): Promise<string> {
  const folder = zephPersist.coveringRoot(docPath) ?? docFolderOf(docPath);
  if (!folder) throw new Error('no folder to create the note in');
  const base = name.replace(unsafeName, '_').trim() || 'untitled';
  const path = `${folder.replace(/[\\/]+$/, '')}/${base}.md`;
  if (!(await backendCommands.pathExists(path))) {
    await backendCommands.writeFile(path, `# ${name}\n\n`);
    await zephPersist.ingestPaths([path]).catch(() => undefined);
  }
  return path;
}

async function followWikiLink(link: Element): Promise<void> {
  const tab = activeDocTab();
  if (!tab) return;
  const target = link.getAttribute('data-wikilink') ?? '';
  const anchor = link.getAttribute('data-anchor');
  if (isCloudDocPath(tab.path)) {
    await openCloudWikilink(tab.path, target.split('|')[0].split('#')[0].trim());
    return;
  }
  try {
    const resolved = (await backendCommands.zephResolve([target]))[target];
    if (resolved) {
      openLocal(anchor ? `${resolved}#${anchor}` : resolved);
      return;
    }
    if (!tab.path) return;
    openLocal(await createConceptDoc(target, tab.path));
  } catch (err) {
    console.error('Wikilink jump failed', err);
  }
}

async function followRelative(target: string, markdown: boolean): Promise<boolean> {
  const tab = activeDocTab();
  let resolved: string | null;
  try {
    resolved = resolveDocLink(target, tab?.path ?? '');
  } catch {
    return true; // a malformed escape: nothing can be opened
  }
  if (resolved === null) {
    if (!markdown) return false;
    await appAlert(
      'Link Not Available',
      "This relative link can't be resolved yet — the document hasn't been saved, so there is no folder to resolve it against. Save the document first.",
    );
    return true;
  }
  const bare = resolved.split('#')[0];
  const exists = await backendCommands.pathExists(bare).catch(() => false);
  if (!exists) {
    if (!markdown) return false;
    await appAlert('File Not Found', 'The linked file could not be found:', bare);
    return true;
  }
  if (markdown || isTextFileName(bare)) openLocal(resolved);
  else {
    // A file the program cannot show: point the user at it instead of the web.
    try {
      await invokePlugin('opener', 'reveal_item_in_dir', { path: bare });
    } catch (err) {
      console.error('Failed to open local link', err);
    }
  }
  return true;
}

const bareHost = /^[a-z0-9-]+(\.[a-z0-9-]+)+([/:?#]|$)/i;

/** A relative path that names a file: no scheme, and a last piece with an extension. */
function looksLikeRelativeFile(target: string): boolean {
  if (/^[a-z][a-z0-9+.-]*:/i.test(target)) return false;
  const path = target.split('#')[0].split('?')[0];
  return /(^|\/)[^/]+\.[a-z0-9]{1,8}$/i.test(path);
}

/** The element itself, or the outermost shadow host holding it. */
function hostInDocument(element: Element): Element {
  let at = element;
  for (let root = at.getRootNode(); root instanceof ShadowRoot; root = at.getRootNode()) at = root.host;
  return at;
}

export function handleDocLinkClick(event: MouseEvent, body: HTMLElement): void {
  if (useAppStore.getState().docEditMode) return;
  // A diagram's links sit in its shadow tree, where the event's own target is the diagram.
  const origin = (event.composedPath?.()[0] ?? event.target) as Element | null;
  const link = origin?.closest?.('a');
  if (!link || !body.contains(hostInDocument(link))) return;
  if (link.getAttribute('data-wikilink')) {
    event.preventDefault();
    void followWikiLink(link);
    return;
  }
  const target = linkTargetOf(link);
  if (!target) {
    // The renderer dropped an address it will not follow (ftp:, sms:, javascript: ...).
    const refused = link.getAttribute('data-refused-href');
    if (refused) {
      event.preventDefault();
      void appAlert('Link Not Supported', "Kova MD can't open this kind of link:", refused);
    }
    return;
  }
  event.preventDefault();
  const slug = cloudDocSlug(target);
  if (slug) {
    openCloudDoc(slug).catch((err) => console.error('[links] cloud link failed', err));
    return;
  }
  if (/^https?:\/\//i.test(target)) {
    void confirmExternalLink(target, 'This link will open in your default browser.');
    return;
  }
  if (target.startsWith('#')) {
    revealInDocument(() => body.ownerDocument.getElementById(target.slice(1)), { behavior: 'smooth' });
    return;
  }
  if (isLocalDocLink(target)) {
    void followRelative(target, true);
    return;
  }
  void (async () => {
    // A relative link to a file beside the document opens that file, not a web page.
    if (looksLikeRelativeFile(target) && (await followRelative(target, false))) return;
    if (bareHost.test(target)) await confirmExternalLink(`https://${target}`);
    else if (/^mailto:/i.test(target)) await confirmExternalLink(target, 'This link will open in your email app.');
    else if (/^tel:/i.test(target)) await confirmExternalLink(target, 'This link will open in your phone app.');
    else await appAlert('Link Not Supported', "Kova MD can't open this kind of link:", target);
  })();
}

/** Dims the wiki links the library does not resolve; drops an answer that comes after the page changed. */
export function markUnresolvedWikiLinks(body: HTMLElement, stillCurrent: () => boolean): void {
  const links = Array.from(body.querySelectorAll<HTMLElement>('a[data-wikilink]'));
  const targets = [...new Set(links.map((l) => l.getAttribute('data-wikilink') ?? '').filter(Boolean))];
  if (targets.length === 0) return;
  backendCommands.zephResolve(targets).then(
    (resolved) => {
      if (!stillCurrent()) return;
      for (const link of links) {
        const path = resolved[link.getAttribute('data-wikilink') ?? ''];
        link.classList.toggle('zeph-wikilink-unresolved', !path);
      }
    },
    () => undefined,
  );
}
