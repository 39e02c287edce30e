// The book reader: a book document read a page at a time, its place remembered per book.

import { setBookReader } from '../../render/view/DocumentView';
import { BookReader } from './BookReader';

export { readBookPositions, getBookPosition, saveBookPosition } from './bookPositions';

export function installBook(): void {
  setBookReader(BookReader);
}
