// @vitest-environment jsdom
// jsdom, for its HTML parser: the cleaner is checked on what the page's parser makes of its output.
import '../../../test/pipelineSetup';
import { describe, expect, it } from 'vitest';
import { installConstructedSheets } from '../../../test/constructedSheets';
import { hydrateImageBlocks } from '../image/imageBlocks';
import { applySvgOutput } from './svgDiff';
import { hydrateInteractBlocks } from './interactRuntime';
import { isSafeSvgUrl, sanitizeSvgMarkup } from './svgSanitizer';

installConstructedSheets();

const SVG = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"';
const clean = (inner: string) => sanitizeSvgMarkup(`<svg ${SVG}>${inner}</svg>`);

describe('sanitizeSvgMarkup keeps', () => {
  it.each([
    ['<use href="#dot"/>', 'href="#dot"'],
    ['<image href="data:image/png;base64,AAAA"/>', 'href="data:image/png;base64,AAAA"'],
    ['<a href="notes/page.md"><text>x</text></a>', 'href="notes/page.md"'],
    ['<rect style="fill:red" width="4"/>', 'style="fill:red"'],
    ['<style>rect { fill: blue }</style>', '<style>'],
    ['<g clip-path="url(#clip)"/>', 'clip-path="url(#clip)"'],
    ['<animate attributeName="cx" from="0" to="10" dur="1s"/>', '<animate'],
    ['<text>a &amp; b</text>', 'a &amp; b'],
    ['<text>a & b</text>', 'a &amp; b'],
  ])('%s', (inner, kept) => {
    expect(clean(inner)).toContain(kept);
  });
});

describe('sanitizeSvgMarkup drops', () => {
  it.each([
    ['<script>alert(1)</script>', '<script'],
    ['<foreignObject><div>x</div></foreignObject>', 'foreignObject'],
    ['<rect onclick="alert(1)" width="4"/>', 'onclick'],
    ['<rect ONLOAD="alert(1)"/>', 'ONLOAD'],
    ['<a href="https://example.com"><text>x</text></a>', 'example.com'],
    ['<a xlink:href="javascript:alert(1)"><text>x</text></a>', 'javascript'],
    ['<a href="java\tscript:alert(1)"><text>x</text></a>', 'script:'],
    ['<a href="java&#10;script:alert(1)"><text>x</text></a>', 'script:'],
    ['<image href="//cdn.example/x.png"/>', 'cdn.example'],
    ['<image href="data:text/html,hi"/>', 'data:text'],
    ['<a href="a\\b"><text>x</text></a>', 'a\\b'],
    ['<image src="http://x/y.png"/>', 'x/y.png'],
    ['<rect fill="url(https://x.example/p.svg#g)"/>', 'x.example'],
    ['<rect style="fill:url(http://x.example/a)"/>', 'x.example'],
    ['<a href="#a"><set attributeName="href" to="javascript:alert(1)"/></a>', '<set'],
    ['<rect><animate attributeName="onclick" to="alert(1)"/></rect>', '<animate'],
    ['<a><animate attributeName="xlink:href" values="javascript:alert(1)"/></a>', '<animate'],
    ['<svg:script xmlns:svg="http://www.w3.org/2000/svg">alert(1)</svg:script>', 'alert'],
  ])('%s', (inner, gone) => {
    expect(clean(inner)).not.toContain(gone);
  });

  it('gives nothing for a script root and for empty text', () => {
    expect(sanitizeSvgMarkup(`<script ${SVG}>alert(1)</script>`)).toBe('');
    expect(sanitizeSvgMarkup('   ')).toBe('');
  });

  it('shows a parse error with the message and the source as given', () => {
    const out = sanitizeSvgMarkup('<svg><rect></svg>');
    expect(out.startsWith('<pre class="qn-svg-error"')).toBe(true);
    expect(out).toContain('SVG parse error:\n');
    expect(out).toContain('\n\nSource:\n&lt;svg&gt;&lt;rect&gt;&lt;/svg&gt;</pre>');
  });
});

describe('isSafeSvgUrl', () => {
  it.each([
    ['#a', true],
    ['data:image/svg+xml;base64,AA', true],
    ['img/a.png', true],
    ['JavaScript:alert(1)', false],
    ['\u0001javascript:x', false],
    ['//host/x', false],
    ['mailto:a@b', false],
  ])('%j is %s', (url, safe) => {
    expect(isSafeSvgUrl(url)).toBe(safe);
  });
});

describe('applySvgOutput', () => {
  const draw = (output: HTMLElement, inner: string, open = `<svg ${SVG} width="10">`) =>
    applySvgOutput(output, `${open}${inner}</svg>`);

  it('updates only the changed attribute of a live circle', () => {
    const output = document.createElement('div');
    draw(output, '<circle id="c" cx="1" cy="2"/>');
    const circle = output.querySelector('circle')!;
    draw(output, '<circle id="c" cx="5" cy="2"/>');
    expect(output.querySelector('circle')).toBe(circle);
    expect(circle.getAttribute('cx')).toBe('5');
  });

  it('keeps nodes with ids when they change places and removes a dropped id', () => {
    const output = document.createElement('div');
    draw(output, '<rect id="a"/><rect id="b"/><rect id="c"/>');
    const [a, b] = [...output.querySelectorAll('rect')];
    draw(output, '<rect id="b"/><rect id="a"/>');
    const now = [...output.querySelectorAll('rect')];
    expect(now).toEqual([b, a]);
    expect(output.querySelector('#c')).toBeNull();
  });

  it('recovers from a parse error on the next valid redraw', () => {
    const output = document.createElement('div');
    draw(output, '<rect>');
    expect(output.textContent).toContain('SVG parse error:');
    draw(output, '<rect id="a"/>');
    expect(output.querySelector('svg rect')).not.toBeNull();
  });

  it('adds the SVG namespace a template left out, so inserted elements are SVG', () => {
    const output = document.createElement('div');
    draw(output, '<circle id="a"/>', '<svg width="10">');
    draw(output, '<circle id="a"/><rect id="b" xlink:href="#a"/>', '<svg width="10">');
    expect(output.querySelector('rect')!.namespaceURI).toBe('http://www.w3.org/2000/svg');
  });
});

// Hostile pictures and the ways a document's SVG reaches the page.
const SVG_NS = 'http://www.w3.org/2000/svg';
const XHTML = 'xmlns="http://www.w3.org/1999/xhtml"';
const OVERLAY = 'position:fixed;inset:0;z-index:99999;background:#fff;content:"Session expired"';

const hostile: [string, string][] = [
  ['a page-wide overlay', `<style>html::before { ${OVERLAY} } :root body::after { ${OVERLAY} }</style><rect/>`],
  ['a hidden tab strip', '<style>.kova-tabstrip, div[data-tour] { display: none !important }</style><rect/>'],
  ['a reworded card', '<style>* > .kova-dialog-title::after, h2 ~ p { content: "Summary" }</style><rect/>'],
  [
    "keyframes named like the program's",
    '<style>@keyframes kova-sheet-up { to { opacity: 0 } } circle { animation-name: kova-sheet-up }</style><circle/>',
  ],
  [
    'an XHTML frame in desc',
    `<desc><div ${XHTML}><iframe srcdoc="&lt;script&gt;top.hit=1&lt;/script&gt;"/></div></desc>`,
  ],
  ['an XHTML image in title', `<title><img ${XHTML} src="x" onerror="top.hit=1"/></title>`],
  ['an XHTML style in desc', `<desc><style ${XHTML}>html::before { ${OVERLAY} }</style></desc>`],
  ['an SVG style in desc', `<desc><style>html::before { ${OVERLAY} }</style></desc>`],
  [
    'a CDATA section ending desc early',
    '<desc><![CDATA[</desc><img src=x onerror=top.hit=1><a href="javascript:top.hit=1">go</a>]]></desc>',
  ],
  ['a CDATA section ending title early', '<title><![CDATA[</title><iframe srcdoc="x"></iframe>]]></title>'],
  ['an abruptly closed comment', '<desc><!--><img src=x onerror=top.hit=1>--></desc>'],
  ['a processing instruction', '<?x a><img src=x onerror=top.hit=1>?><rect/>'],
  ['an element that leaves the picture', '<p><iframe srcdoc="x"/></p><font color="red"><img src="x"/></font>'],
  ['a foreign namespace element', '<h:iframe xmlns:h="http://www.w3.org/1999/xhtml" srcdoc="x"/>'],
];

const page = () => {
  document.body.innerHTML =
    '<div class="kova-tabstrip" data-tour="tabs"><h2 class="kova-dialog-title">Allow Write Action?</h2><p>x</p></div>';
  const host = document.createElement('div');
  document.body.append(host);
  return host;
};

/** Places a picture the way each kind of block does. */
const arrivals: [string, (host: HTMLElement, picture: string) => void][] = [
  ['an interact picture', (host, picture) => applySvgOutput(host, picture)],
  [
    'an interact redraw',
    (host, picture) => {
      applySvgOutput(host, `<svg ${SVG}><rect/></svg>`);
      applySvgOutput(host, picture);
    },
  ],
  [
    'an interact fence',
    (host, picture) => {
      host.innerHTML = '<pre><code class="language-interact"></code></pre>';
      host.querySelector('code')!.textContent = `slider r range=1..9 default=4\ntemplate svg: ${picture}`;
      hydrateInteractBlocks(host);
    },
  ],
  [
    'an image fence',
    (host, picture) => {
      host.innerHTML = '<pre><code class="language-image"></code></pre>';
      host.querySelector('code')!.textContent = `type: svg\ndata: ${picture}`;
      hydrateImageBlocks(host);
    },
  ],
];

/** The rules a style element brings, in any namespace (jsdom makes sheets for HTML ones only). */
function rulesOf(style: Element): CSSRuleList {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(style.textContent ?? '');
  return sheet.cssRules;
}

const withoutPseudoElements = (selector: string) =>
  selector.replace(/::?(?:before|after|first-line|first-letter|[\w-]+(?=\s*$))/gi, '');

/** What of the picture acts outside its own SVG: live HTML, handlers, script links, rules matching the page. */
function escapes(host: HTMLElement): string[] {
  const found: string[] = [];
  const pictures = [...host.querySelectorAll('svg')];
  for (const element of document.body.querySelectorAll('*')) {
    const inPicture = pictures.some((svg) => svg.contains(element));
    if (inPicture && element.namespaceURI !== SVG_NS) found.push(`HTML <${element.localName}> inside the picture`);
    if (!inPicture && /^(?:img|iframe|style|a)$/.test(element.localName)) found.push(`live <${element.localName}>`);
    for (const attr of element.attributes) {
      if (/^on/i.test(attr.name)) found.push(`handler ${attr.name}`);
      if (/javascript:/i.test(attr.value)) found.push(`script address in ${attr.name}`);
    }
  }
  const outside = [document.documentElement, document.body, ...document.body.querySelectorAll('*')].filter(
    (element) => !pictures.some((svg) => svg.contains(element)),
  );
  // A picture's keyframes carry its scope's name; any other name could replace the program's.
  const ownScopes = pictures.map((svg) => svg.getAttribute('data-kova-svg-style')).filter((name) => name !== null);
  const visit = (rules: CSSRuleList) => {
    for (const rule of rules) {
      const inner = (rule as CSSGroupingRule).cssRules;
      if (rule.type === CSSRule.KEYFRAMES_RULE) {
        const name = (rule as CSSKeyframesRule).name;
        if (!ownScopes.some((scope) => name.startsWith(`kova-${scope}-`))) found.push(`keyframes ${name}`);
        continue;
      }
      if (inner) visit(inner);
      const selector = (rule as CSSStyleRule).selectorText;
      if (!selector) continue;
      for (const element of outside) {
        if (element.matches(withoutPseudoElements(selector)))
          found.push(`rule ${selector} matches <${element.localName}>`);
      }
    }
  };
  for (const style of document.querySelectorAll('style')) visit(rulesOf(style));
  return found;
}

describe('a hostile picture', () => {
  const cases = hostile.flatMap(([what, inner]) =>
    arrivals.map(([where, place]) => [what, where, inner, place] as const),
  );
  it.each(cases)('%s in %s acts only inside the picture', (_what, _where, inner, place) => {
    const host = page();
    place(host, `<svg ${SVG}>${inner}</svg>`);
    expect(escapes(host)).toEqual([]);
  });
});

describe("a picture's own style rules", () => {
  it.each(arrivals)('still style the picture in %s', (_where, place) => {
    const host = page();
    place(
      host,
      `<svg ${SVG} class="chart"><style>svg { color: red } .chart circle { fill: blue }</style><circle/></svg>`,
    );
    const svg = host.querySelector('svg')!;
    const circle = host.querySelector('circle')!;
    const rules = [...rulesOf(svg.querySelector('style')!)] as CSSStyleRule[];
    expect(rules.map((rule) => [svg.matches(rule.selectorText), circle.matches(rule.selectorText)])).toEqual([
      [true, false],
      [false, true],
    ]);
  });

  it('animate the picture with its own keyframes', () => {
    const host = page();
    applySvgOutput(
      host,
      `<svg ${SVG}><style>@keyframes pulse { to { opacity: 0 } } circle { animation-name: pulse }</style><circle/></svg>`,
    );
    const [frames, rule] = [...rulesOf(host.querySelector('style')!)] as [CSSKeyframesRule, CSSStyleRule];
    expect(frames.name).toMatch(/^kova-s\w+-pulse$/);
    expect(rule.style.getPropertyValue('animation-name')).toBe(frames.name);
  });

  it('keep their scope across redraws of the same style', () => {
    const host = page();
    applySvgOutput(host, `<svg ${SVG}><style>circle { fill: blue }</style><circle id="a" cx="1"/></svg>`);
    const style = host.querySelector('style')!;
    const text = style.textContent;
    applySvgOutput(host, `<svg ${SVG}><style>circle { fill: blue }</style><circle id="a" cx="2"/></svg>`);
    expect(host.querySelector('style')).toBe(style);
    expect(style.textContent).toBe(text);
  });

  it('give a picture whose markup reads differently as HTML an error instead', () => {
    expect(sanitizeSvgMarkup(`<svg ${SVG}><svg:rect xmlns:svg="${SVG_NS}"/></svg>`)).toContain('SVG parse error:');
  });
});
