// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from 'vitest';

const alerts = vi.hoisted(() => [] as unknown[][]);
vi.mock('../../core/host/confirm', () => ({
  appAlert: async (...args: unknown[]) => void alerts.push(args),
}));

import { handleDocLinkClick } from './linkFollowing';

function click(html: string): MouseEvent {
  const body = document.createElement('div');
  body.innerHTML = html;
  document.body.replaceChildren(body);
  const event = new MouseEvent('click', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'target', { value: body.querySelector('a') });
  handleDocLinkClick(event, body);
  return event;
}

describe('links the program does not follow', () => {
  beforeEach(() => void alerts.splice(0));

  test.each([
    ['<a data-refused-href="ftp://host/file">f</a>', 'ftp://host/file'],
    ['<a data-refused-href="sms:123">s</a>', 'sms:123'],
    ['<a href="gopher://host/x">g</a>', 'gopher://host/x'],
  ])('%s says so', async (html, target) => {
    const event = click(html);
    await vi.waitFor(() => expect(alerts).toHaveLength(1));
    expect(alerts[0]).toEqual(['Link Not Supported', "Kova MD can't open this kind of link:", target]);
    expect(event.defaultPrevented).toBe(true);
  });

  test("a link in a diagram's shadow tree is taken as a link of the document", async () => {
    const body = document.createElement('div');
    const diagram = document.createElement('div');
    diagram.attachShadow({ mode: 'open' }).innerHTML =
      '<svg><a data-refused-href="ftp://host/d"><text>d</text></a></svg>';
    body.append(diagram);
    document.body.replaceChildren(body);
    let seen: MouseEvent | null = null;
    body.addEventListener('click', (event) => {
      seen = event;
      handleDocLinkClick(event, body);
    });
    diagram
      .shadowRoot!.querySelector('text')!
      .dispatchEvent(new MouseEvent('click', { bubbles: true, composed: true, cancelable: true }));
    await vi.waitFor(() => expect(alerts).toHaveLength(1));
    expect(alerts[0][2]).toBe('ftp://host/d');
    expect(seen!.defaultPrevented).toBe(true);
  });

  test('a link without any address is left alone', () => {
    const event = click('<a>plain</a>');
    expect(event.defaultPrevented).toBe(false);
    expect(alerts).toHaveLength(0);
  });
});
