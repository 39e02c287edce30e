// What the frame expects of the parts that plug into it: the editors, the
// canvas, protection, the library, the cloud, the assistant, help and updates.
// Each seam has a stand-in that keeps the frame whole and does the least that
// is still correct; a feature replaces it at start-up with `provideSeams` or
// `provideSeamViews`, before the first render. The frame calls only these.

export * from './seamFunctions';
export * from './seamViews';
