import { describe, expect, test, vi } from 'vitest';
import { hydrateTableBlocks } from './tableBlock';

function root(text: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = '<pre><code class="language-table"></code></pre>';
  div.querySelector('code')!.textContent = text;
  document.body.replaceChildren(div);
  return div;
}

const body = (div: HTMLElement) => [...div.querySelectorAll('tbody tr')].map((tr) => tr.textContent);

describe('table block', () => {
  test('a plain pipe table sorts by header clicks, with no search box and no footer', () => {
    const div = root('| name | n |\n|---|---|\n| b | 2 |\n| a | 10 |');
    hydrateTableBlocks(div);
    expect(div.querySelector('.qn-table-search')).toBeNull();
    expect(div.querySelector('tfoot')!.children).toHaveLength(0);
    const th = div.querySelectorAll<HTMLElement>('th');
    th[0].click();
    expect([th[0].textContent, ...body(div)]).toEqual(['name ▲', 'a10', 'b2']);
    th[0].click();
    expect([th[0].textContent, ...body(div)]).toEqual(['name ▼', 'b2', 'a10']);
    th[1].click();
    expect([th[0].textContent, th[1].textContent, ...body(div)]).toEqual(['name', 'n ▲', 'a10', 'b2']);
  });

  test('typed cells: pills by option, links only with a scheme, ticked boxes, number cells', () => {
    const div = root(
      'columns = s:select(todo|doing|done), u:url, c:checkbox, n:number\n| s | u | c | n |\n|-|-|-|-|\n| doing | HTTPS://x.org/a | [ x ] | 1 |\n| later | x.org | TRUE | 2 |\n| | | | |',
    );
    hydrateTableBlocks(div);
    const pills = div.querySelectorAll<HTMLElement>('.qn-table-pill');
    expect([...pills].map((p) => p.style.getPropertyValue('--pill-hue'))).toEqual(['150', '205']);
    const link = div.querySelector('a')!;
    expect([link.getAttribute('href'), link.textContent]).toEqual(['HTTPS://x.org/a', 'x.org/a']);
    expect(div.querySelectorAll('a')).toHaveLength(1);
    const boxes = [...div.querySelectorAll<HTMLInputElement>('input[type=checkbox]')];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([
      [true, true],
      [true, true],
      [false, true],
    ]);
    expect(div.querySelector('td.qn-table-cell-num')!.textContent).toBe('1');
  });

  test('the search box narrows rows and the count follows; a second pass changes nothing', () => {
    const div = root(
      'search = true\nsummary = task:count, effort:sum\n| task | effort |\n|-|-|\n| write | 3 |\n| read | 5 |',
    );
    hydrateTableBlocks(div);
    const table = div.firstElementChild;
    hydrateTableBlocks(div);
    expect(div.firstElementChild).toBe(table);
    const summary = () => [...div.querySelectorAll('.qn-table-summary td')].map((td) => td.textContent);
    expect(summary()).toEqual(['n=2', 'sum: 8']);
    const box = div.querySelector<HTMLInputElement>('.qn-table-search')!;
    expect(box.placeholder).toBe('Search…');
    box.value = 'wri';
    box.dispatchEvent(new Event('input'));
    expect([...body(div), ...summary()]).toEqual(['write3', 'n=1', 'sum: 3']);
  });

  test('a failed block stays code and is reported once', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const div = root('bogus = 1\n| a |\n|-|');
    hydrateTableBlocks(div);
    hydrateTableBlocks(div);
    expect(div.querySelector('pre code.language-table')).not.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[kova-md] table fence parse failed:', 'unknown header key: bogus');
    warn.mockRestore();
  });
});
