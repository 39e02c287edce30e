// The grammar of media fences: an audio or video clip carried inside the document
// as a data: URI. Network sources are refused; a path beside the document gets a notice.

export interface MediaSpec {
  kind: 'audio' | 'video';
  src: string;
  poster?: string;
  title?: string;
  captions?: string;
  loop: boolean;
  muted: boolean;
  autoplay: boolean;
}

export type MediaParse =
  { ok: true; spec: MediaSpec } | { ok: false; placeholder: string } | { ok: false; error: string };

const MEDIA_KEYS = ['kind', 'src', 'poster', 'title', 'captions', 'loop', 'muted', 'autoplay'];
export const BUNDLE_NOTICE =
  '⊘ Bundle-relative media is not supported yet in this draft — embed the file as a data: URI for now.';

export function inferMediaKind(source: string): 'audio' | 'video' | undefined {
  const data = /^data:(audio|video)\//i.exec(source);
  if (data) return data[1].toLowerCase() as 'audio' | 'video';
  if (/\.(mp3|wav|ogg|m4a|flac)(\?|$)/i.test(source)) return 'audio';
  if (/\.(mp4|webm|mov|mkv)(\?|$)/i.test(source)) return 'video';
  return undefined;
}

export function parseMediaFence(body: string): MediaParse {
  const values: Record<string, string> = {};
  for (const raw of body.split('\n')) {
    const line = raw.replace(/\r$/, '').trim();
    if (line === '' || line.startsWith('#')) continue;
    const m = /^(\w+)\s*=\s*(.+)$/.exec(line);
    if (!m) return { ok: false, error: `unrecognized line: ${line.slice(0, 60)}` };
    if (!MEDIA_KEYS.includes(m[1])) return { ok: false, error: `unknown key: ${m[1]}` };
    values[m[1]] = m[2].trim();
  }
  const src = values.src;
  if (!src) return { ok: false, error: 'media fence needs src=' };
  if (/^(https?:\/\/|\/\/)/i.test(src))
    return { ok: false, error: 'network src refused — documents render no remote content (§17.4)' };
  if (!src.startsWith('data:')) return { ok: false, placeholder: BUNDLE_NOTICE };
  const kind = values.kind ?? inferMediaKind(src);
  if (kind !== 'audio' && kind !== 'video') return { ok: false, error: 'cannot infer kind — add kind = audio|video' };
  const dataOnly = (value: string | undefined) => (value?.startsWith('data:') ? value : undefined);
  const muted = values.muted === 'true';
  const spec: MediaSpec = {
    kind,
    src,
    loop: values.loop === 'true',
    muted,
    autoplay: values.autoplay === 'true' && muted,
  };
  const poster = dataOnly(values.poster);
  const captions = dataOnly(values.captions);
  if (poster) spec.poster = poster;
  if (captions) spec.captions = captions;
  if (values.title !== undefined) spec.title = values.title;
  return { ok: true, spec };
}
