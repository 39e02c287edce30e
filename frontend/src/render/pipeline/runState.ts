import type { Heading } from '../types';

// Shared by both standing pipelines and the nested sub-processor; every run
// sets the flag first and reads the headings of its own run right after it.
let softBreaks = true;
let chunkRun = false;

/** Headings of the last run, refilled by the heading-id step of every run. */
export const headingList: Heading[] = [];

export function setSoftLineBreaks(on: boolean): void {
  softBreaks = on;
}

export function softLineBreaksOn(): boolean {
  return softBreaks;
}

/**
 * A chunk run renders one piece of a document: block indexes, task lines and
 * heading ids depend on the pieces before it, so the steps print placeholders
 * that the chunk renderer fills in when it joins the pieces.
 */
export function setChunkRun(on: boolean): void {
  chunkRun = on;
}

export function chunkRunOn(): boolean {
  return chunkRun;
}

/** Placeholder marks of a chunk run; a text holding one of them is never rendered in chunks. */
export const placeholderMark = { blockIndex: '\uE000', taskLine: '\uE001', headingId: '\uE002' } as const;
export const placeholderPattern = /\uE000(\d+)|\uE001(\d+)|\uE002(\d+)/g;
export const reservedCharacters = /[\uE000-\uE00F]/;

let htmlAsText = false;
let footnotesApart = false;

/** A chunk run's footnote list goes to the document's end: the chunk renderer joins the lists. */
export function setFootnotesApart(on: boolean): void {
  footnotesApart = on;
}

export function footnotesApartOn(): boolean {
  return footnotesApart;
}

export function setRawHtmlAsText(on: boolean): void {
  htmlAsText = on;
}

export function rawHtmlAsTextOn(): boolean {
  return htmlAsText;
}
