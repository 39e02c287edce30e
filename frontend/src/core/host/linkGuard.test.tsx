import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { confirmModalController } from './confirm';
import { installLinkGuard, navigatingElement } from './linkGuard';

let remove: () => void;

beforeEach(() => {
  remove = installLinkGuard();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  remove();
  document.body.innerHTML = '';
  if (confirmModalController.get()) confirmModalController.resolve(false);
  vi.restoreAllMocks();
});

function click(element: Element): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
  element.dispatchEvent(event);
  return event;
}

const page = `
  <a id="html" href="https://example.com/a">a</a>
  <a id="inside" href="kova-app://localhost/index.html"><span id="span">b</span></a>
  <img src="x.png" usemap="#m" alt="map">
  <map name="m"><area id="area" shape="rect" coords="0,0,10,10" href="https://example.com/area" alt="c"></map>
  <map name="n"><area id="app-area" shape="rect" coords="0,0,10,10" href="index.html" alt="d"></map>
  <svg><a id="svg" href="https://example.com/svg"><text id="svg-text">e</text></a></svg>
  <svg><a id="xlink" xlink:href="kova-app://localhost/"><text>f</text></a></svg>
  <a id="anchor" href="#part">g</a>
  <form id="form" action="/reload"><button id="submit">h</button></form>
`;

describe('the link guard on the page', () => {
  it.each(['html', 'span', 'area', 'app-area', 'svg', 'svg-text', 'xlink'])(
    'a click on #%s never navigates the page',
    (id) => {
      document.body.innerHTML = page;
      expect(click(document.getElementById(id)!).defaultPrevented).toBe(true);
    },
  );

  it.each([
    ['area', 'https://example.com/area'],
    ['svg-text', 'https://example.com/svg'],
  ])('a web link on #%s asks before it opens outside', (id, href) => {
    document.body.innerHTML = page;
    click(document.getElementById(id)!);
    expect(confirmModalController.get()?.options).toMatchObject({ title: 'Open External Link', detail: href });
  });

  it('finds the link of every element that navigates', () => {
    document.body.innerHTML = page;
    expect(navigatingElement(document.getElementById('area'))?.id).toBe('area');
    expect(navigatingElement(document.getElementById('svg-text'))?.id).toBe('svg');
    expect(navigatingElement(document.getElementById('span'))?.id).toBe('inside');
    expect(navigatingElement(document.body)).toBeNull();
  });

  it('leaves in-page anchors to the page', () => {
    document.body.innerHTML = page;
    expect(click(document.getElementById('anchor')!).defaultPrevented).toBe(false);
  });

  it("no form submission navigates, and the page's own submit handlers still run", () => {
    document.body.innerHTML = page;
    const seen = vi.fn();
    document.body.addEventListener('submit', seen);
    const event = new Event('submit', { bubbles: true, cancelable: true });
    document.getElementById('form')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});
