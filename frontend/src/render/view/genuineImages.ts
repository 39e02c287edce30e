// Pictures that the image-block hydrator made. A document can write any
// attribute, but it cannot put an element into this set.
const genuine = new WeakSet<Element>();

export function markGenuineImage(img: Element): void {
  genuine.add(img);
}

export function isGenuineImage(img: Element): boolean {
  return genuine.has(img);
}
