// The cards of the tour, for the desktop and the mobile layout, and where a
// card goes beside the element it points at.

export interface TourStep {
  /** The "data-tour" value of the element pointed at; none for a centred card. */
  anchor?: string;
  title: string;
  body: string;
  cta?: string;
}

const isMac = () => typeof navigator !== 'undefined' && /Mac/i.test(navigator.platform);

export function desktopSteps(): TourStep[] {
  return [
    {
      title: 'Welcome to Kova MD',
      body: 'Markdown that runs — documents with live charts, animations and interactive blocks. Here is a two-minute lay of the land.',
      cta: 'Start tour',
    },
    {
      anchor: 'activity-explorer',
      title: 'Files',
      body: 'Open any folder of markdown. The file tree, outline and calendar live here — plain files in, living documents out.',
    },
    { anchor: 'activity-bookmarks', title: 'Bookmarks', body: 'Keep the documents you return to one click away.' },
    {
      anchor: 'activity-kova.zeph.view',
      title: 'Your library',
      body: 'Zeph indexes any folder of markdown. Links, tags, backlinks and a star map grow out of your notes automatically — nothing to maintain.',
    },
    {
      anchor: 'activity-kova.ai.view',
      title: 'KOVA AI',
      body: 'Bring your own key: web search, answers from your documents, and section-level edits — right where you read.',
    },
    {
      anchor: 'tabs',
      title: 'Tabs & quick open',
      body: `Work across documents in tabs. Press ${isMac() ? '⌘' : 'Ctrl+'}P to jump to any file by name.`,
    },
    {
      anchor: 'content',
      title: 'Edit in place',
      body: 'Click any paragraph to edit it right there; click away and it saves. Under the hood it is always plain markdown — your files stay yours.',
    },
    {
      anchor: 'activity-new-canvas',
      title: 'Canvas',
      body: 'A freeform board for sketching ideas — and it still saves as plain markdown.',
    },
    {
      anchor: 'activity-settings',
      title: 'Sync & publish',
      body: 'Sign in under Settings › Cloud to sync your library across devices and publish documents to the cloud.',
    },
    {
      anchor: 'content',
      title: 'This page is alive',
      body: 'The welcome document behind this card runs its own animations — click around. Reopen this tour anytime from Settings › About.',
      cta: 'Start using Kova',
    },
  ];
}

export const MOBILE_STEPS: TourStep[] = [
  {
    title: 'Welcome to Kova MD',
    body: 'Markdown that runs — documents with live charts, animations and interactive blocks. Here is a one-minute lay of the land.',
    cta: 'Start tour',
  },
  {
    anchor: 'pill-home',
    title: 'Home',
    body: 'New notes and canvases, your recent files, and what is new on Kova Cloud.',
  },
  { anchor: 'pill-bookmarks', title: 'Bookmarks', body: 'The documents you keep coming back to, one tap away.' },
  {
    anchor: 'pill-galaxy',
    title: 'Galaxy',
    body: 'Zeph is your library: index a folder and links, tags and a star map grow out of your notes. Discover, next to it, is what others publish on Kova Cloud.',
  },
  {
    anchor: 'pill-menu',
    title: 'Menu',
    body: 'Open tabs, Files, Today’s note, Settings — everything else lives here.',
  },
  { anchor: 'pill-find', title: 'Find or create', body: 'Type a name to jump to any note — or create it on the spot.' },
  {
    anchor: 'home-actions',
    title: 'Start something',
    body: 'A canvas with starter templates, a blank note, a file from your phone, or today’s note.',
  },
  {
    title: 'Edit in place',
    body: 'In any document, tap a paragraph to edit it; tap away and it saves. Underneath it is always plain markdown — your files stay yours. Reopen this tour from Settings › About.',
    cta: 'Start using Kova',
  },
];

export const CARD_WIDTH = 360;
export const CARD_HEIGHT = 180;
const FRAME_PAD = 6;
const GAP = 14;
const EDGE = 16;

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

/** The card's top left corner beside the anchor: below when it fits, else above; inside the window. */
export function placeCard(anchor: Box, window: { width: number; height: number }, cardWidth = CARD_WIDTH) {
  const bottom = anchor.top + anchor.height;
  const top =
    bottom + CARD_HEIGHT + 24 < window.height
      ? bottom + FRAME_PAD + GAP
      : Math.max(EDGE, anchor.top - FRAME_PAD - CARD_HEIGHT - GAP);
  const centred = anchor.left + anchor.width / 2 - cardWidth / 2;
  const left = Math.min(Math.max(EDGE, centred), window.width - EDGE - cardWidth);
  return { top, left };
}
