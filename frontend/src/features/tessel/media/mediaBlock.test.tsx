import { describe, expect, test, vi } from 'vitest';
import { hydrateMediaBlocks } from './mediaBlock';
import { BUNDLE_NOTICE, parseMediaFence } from './mediaFence';

const AUDIO = 'data:audio/mpeg;base64,AAAA';

describe('media fence grammar', () => {
  test.each([
    ['src =', 'unrecognized line: src ='],
    ['colour = red\nsrc = x', 'unknown key: colour'],
    ['title = t', 'media fence needs src='],
    ['src = //host/a.mp3', 'network src refused — documents render no remote content (§17.4)'],
    ['src = HTTPS://host/a.mp3', 'network src refused — documents render no remote content (§17.4)'],
    ['src = data:application/octet-stream;base64,AA', 'cannot infer kind — add kind = audio|video'],
    ['kind = Video\nsrc = data:application/octet-stream;base64,AA', 'cannot infer kind — add kind = audio|video'],
  ])('%j fails with %j', (body, error) => expect(parseMediaFence(body)).toEqual({ ok: false, error }));

  test.each(['src = ./clip.mp4', 'src = DATA:audio/mpeg;base64,AA'])('%j gives the notice', (body) =>
    expect(parseMediaFence(body)).toEqual({ ok: false, placeholder: BUNDLE_NOTICE }),
  );

  test('kinds, flags, data-only poster and captions, the last src wins', () => {
    expect(parseMediaFence(`src = x\nsrc = ${AUDIO}\nautoplay = true\nposter = ./p.png`)).toEqual({
      ok: true,
      spec: { kind: 'audio', src: AUDIO, loop: false, muted: false, autoplay: false },
    });
    const video = parseMediaFence(
      'kind = video\nsrc = data:application/octet-stream;base64,AA\nmuted = true\nautoplay = true\nloop = true',
    );
    expect(video).toMatchObject({ ok: true, spec: { kind: 'video', muted: true, autoplay: true, loop: true } });
  });
});

describe('media block', () => {
  test('players, caption and label, notices, and errors left as code', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const div = document.createElement('div');
    const bodies = [
      `src = ${AUDIO}\ntitle = Bell`,
      'src = data:video/mp4;base64,AA\nposter = data:image/png;base64,AA\ncaptions = data:text/vtt;base64,AA',
      'src = ./clip.mp4',
      'src = https://x/a.mp3',
    ];
    div.innerHTML = bodies.map(() => '<pre><code class="language-media"></code></pre>').join('');
    div.querySelectorAll('code').forEach((c, i) => (c.textContent = bodies[i]));
    hydrateMediaBlocks(div);
    hydrateMediaBlocks(div);
    const [audioFig, videoFig, notice, left] = [...div.children];
    const audio = audioFig.querySelector('audio')!;
    expect([
      audio.controls,
      audio.getAttribute('aria-label'),
      audioFig.querySelector('figcaption')!.textContent,
    ]).toEqual([true, 'Bell', 'Bell']);
    const video = videoFig.querySelector('video')!;
    expect(video.getAttribute('poster')).toBe('data:image/png;base64,AA');
    expect(video.querySelector('track')!.getAttribute('kind')).toBe('captions');
    expect(video.hasAttribute('autoplay')).toBe(false);
    expect([notice.className, notice.textContent]).toEqual(['qn-blocked-embed', BUNDLE_NOTICE]);
    expect(left.tagName).toBe('PRE');
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});
