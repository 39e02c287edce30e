/** One entry of a document's heading list. */
export interface Heading {
  level: number;
  text: string;
  id: string;
}
