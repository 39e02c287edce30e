// The web-view address of a local file, served by the window shell's asset
// protocol inside its scope (frames, images and media of local pages).

export const convertFileSrc = (path: string): string => `asset://localhost/${encodeURIComponent(path)}`;
