import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { applyCloudConfig } from '../../core/host/cloudConfig';
import { installFakeCloudShell } from '../../test/fakeCloudShell';
import { authorGraph, buildAuthorStarmapHtml, fillStarmapTemplate, starmapFileName, universeGraph } from './starmaps';
import { stripTemplateComments } from './stripTemplateComments';
import type { GalaxyEntry, UniverseRecord } from './universe';

const engineTemplate = readFileSync(resolve(__dirname, '../../../../zeph-core/src/viz/starmap_template.html'), 'utf8');

beforeEach(() =>
  applyCloudConfig({ baseUrl: 'http://127.0.0.1:9', authUrl: 'http://127.0.0.1:9', anonKey: '', signingKey: '' }),
);

describe('template comments', () => {
  it('drop full-line comments of all three kinds and keep the rest', () => {
    const text = [
      'a',
      '  // note',
      '/* one */',
      'b /* stays */',
      '/* open',
      'inside',
      'end */',
      '<!-- x',
      '-->',
      'c',
    ].join('\n');
    expect(stripTemplateComments(text)).toBe('a\nb /* stays */\nc');
  });

  it('leave the engine template with its placeholders, and a second pass changes nothing', () => {
    const once = stripTemplateComments(engineTemplate);
    expect(stripTemplateComments(once)).toBe(once);
    for (const placeholder of ['@@VENDOR@@', '@@GRAPH_DATA@@', '@@LEGEND@@', '</body>'])
      expect(once).toContain(placeholder);
  });
});

describe('author galaxies', () => {
  it('draw categories as folders, other kinds plainly, and count kinds in the legend', () => {
    const { graph, legend, stars } = authorGraph({
      nodes: [
        { id: 'd1', kind: 'doc', title: 'One', slug: 'one' },
        { id: 'c1', kind: 'category', label: 'Maths' },
        { id: 'x', kind: 'planet' },
      ],
      edges: [{ source: 'd1', target: 'c1' }],
    });
    expect(graph.nodes.map((n) => [n.kind, n.label, n.color, n.size])).toEqual([
      ['doc', 'One', '#3498DB', 3.6],
      ['folder', 'Maths', '#E91E63', 3.4],
      ['planet', 'x', '#8888aa', 1],
    ]);
    expect(graph.nodes[0].props).toEqual({ path: 'kova-cloud://one' });
    expect(stars).toBe(1);
    expect(legend).toContain('data-kind="folder"><span class="dot" style="background:#E91E63"></span>category (1)');
    expect(legend).toContain('planet (1)');
  });

  it('refuse a handle with "/" or ".." before anything is fetched or written', async () => {
    const shell = installFakeCloudShell();
    await expect(buildAuthorStarmapHtml('../etc')).rejects.toThrow(/not an author handle/);
    await expect(buildAuthorStarmapHtml('a/b')).rejects.toThrow(/not an author handle/);
    expect(shell.calls).toHaveLength(0);
  });
});

const galaxy = (handle: string, stars: number, extra: Partial<GalaxyEntry> = {}): GalaxyEntry => ({
  handle,
  display_name: '',
  lang: 'en',
  domain: 'knowledge',
  stars,
  constellations: [],
  ...extra,
});

describe('the universe', () => {
  it('draws one constellation node for all galaxies that list it', () => {
    const shared = [{ name: 'maths' }];
    const universe = {
      galaxies: [
        galaxy('a', 1, { constellations: shared }),
        galaxy('b', 2, { constellations: shared }),
        galaxy('c', 3, { constellations: shared }),
      ],
    } as UniverseRecord;
    const { graph, legend } = universeGraph(universe);
    expect(graph.nodes.filter((n) => n.kind === 'tag')).toEqual([
      expect.objectContaining({ id: 'c:maths', props: { deg: 3 } }),
    ]);
    expect(graph.links).toHaveLength(3);
    expect(legend).toContain('constellation (1)');
  });

  it('keeps the largest galaxies of the language first, and one name for every domain', () => {
    const universe = {
      galaxies: [
        ...Array.from({ length: 14 }, (_, i) => galaxy(`en${i}`, 100 + i)),
        ...Array.from({ length: 13 }, (_, i) => galaxy(`zh${i}`, i, { lang: 'zh' })),
        galaxy('papers', 1, { domain: 'papers' }),
      ],
    } as UniverseRecord;
    const { labels } = universeGraph(universe, 'zh');
    expect(labels.slice(0, 12)).toEqual(Array.from({ length: 12 }, (_, i) => `@zh${12 - i}`));
    expect(labels.slice(12)).toEqual(['@papers']);
  });

  it('names its page files by form and language', () => {
    expect(starmapFileName('universe')).toBe('universe.html');
    expect(starmapFileName('universe', false, 'en')).toBe('universe-en.html');
    expect(starmapFileName('universe', true, 'zh')).toBe('universe-hero-zh.html');
    expect(starmapFileName('starmap-ada', true)).toBe('starmap-ada-hero.html');
  });
});

describe('filling the template', () => {
  it('puts texts of the service in only as data', () => {
    const page = fillStarmapTemplate(
      '<title>@@TITLE@@</title><body><script>var G=@@GRAPH_DATA@@;</script>orrery-node-open</body>',
      'VENDOR',
      {
        graph: {
          nodes: [{ id: 'n', kind: 'doc', label: '</script><b>$&', color: '#fff', size: 1, props: {} }],
          links: [],
        },
        title: 'A <b> & $&',
        legend: '',
      },
      '<i>closing</i>',
    );
    expect(page).not.toContain('</script><b>');
    expect(page).toContain('\\u003c/script>\\u003cb>$&');
    expect(page).toContain('<title>A &lt;b&gt; &amp; $&amp;</title>');
    expect(page).toContain('kova-discover-node-open<i>closing</i></body>');
  });

  it('leaves the drawing library as it is, and closes the page after it', () => {
    const vendor = 'var s="</body>";var t="@@TITLE@@";';
    const page = fillStarmapTemplate(
      '<body><script>@@VENDOR@@</script></body>',
      vendor,
      {
        graph: { nodes: [], links: [] },
        title: 'T',
        legend: '',
      },
      '<i>end</i>',
    );
    expect(page).toBe(`<body><script>${vendor}</script><i>end</i></body>`);
  });
});
