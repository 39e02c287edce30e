// The lucide icons that registered menu items and view actions name. A name
// not listed here draws nothing; an icon given as SVG text (a plugin's) draws as it is.

import type { ComponentType } from 'react';
import {
  ArrowRightFromLine,
  Bookmark,
  BookOpen,
  Clipboard,
  ClipboardCopy,
  CodeXml,
  Columns2,
  Copy,
  Download,
  ExternalLink,
  File,
  FilePlus,
  FileText,
  Folder,
  FolderOpen,
  FolderPlus,
  Link,
  ListX,
  Lock,
  LockKeyhole,
  LockOpen,
  type LucideProps,
  Pencil,
  Plus,
  Printer,
  Save,
  Scissors,
  Shapes,
  SquarePen,
  TextSelect,
  Trash2,
  X,
} from 'lucide-react';

const NAMED: Record<string, ComponentType<LucideProps>> = {
  'arrow-right-from-line': ArrowRightFromLine,
  bookmark: Bookmark,
  'book-open': BookOpen,
  clipboard: Clipboard,
  'clipboard-copy': ClipboardCopy,
  'code-xml': CodeXml,
  'columns-2': Columns2,
  copy: Copy,
  download: Download,
  'external-link': ExternalLink,
  file: File,
  'file-plus': FilePlus,
  'file-text': FileText,
  folder: Folder,
  'folder-open': FolderOpen,
  'folder-plus': FolderPlus,
  link: Link,
  'list-x': ListX,
  lock: Lock,
  'lock-keyhole': LockKeyhole,
  'lock-open': LockOpen,
  pencil: Pencil,
  plus: Plus,
  printer: Printer,
  save: Save,
  scissors: Scissors,
  shapes: Shapes,
  'square-pen': SquarePen,
  'text-select': TextSelect,
  'trash-2': Trash2,
  x: X,
};

export function NamedIcon({ name, size = 15 }: { name?: string; size?: number }) {
  if (!name) return null;
  const Icon = NAMED[name];
  if (Icon) return <Icon size={size} aria-hidden />;
  if (name.trim().startsWith('<'))
    return <span className="kova-svg-icon" aria-hidden dangerouslySetInnerHTML={{ __html: name }} />;
  return null;
}
