import type { Heading } from '../types';

// Shared by both standing pipelines and the nested sub-processor; every run
// sets the flag first and reads the headings of its own run right after it.
let softBreaks = true;

/** Headings of the last run, refilled by the heading-id step of every run. */
export const headingList: Heading[] = [];

export function setSoftLineBreaks(on: boolean): void {
  softBreaks = on;
}

export function softLineBreaksOn(): boolean {
  return softBreaks;
}
