import { describe, expect, test } from 'vitest';
import { parseTableFence, parseTableNumber, summaryText, visibleTableRows, type TableModel } from './tableFence';

const table =
  '| task | effort | due | status |\n|---|--:|:-:|---|\n| a | 3 | 2026-06-13 | done |\n| b | 5 | soon | doing |\n| c | n/a | 2026-01-02 | todo |';
const model = (header: string) => {
  const parsed = parseTableFence(`${header}\n${table}`);
  if ('error' in parsed) throw new Error(parsed.error);
  return parsed;
};
const col = (m: TableModel, rows: string[][], name: string) => rows.map((r) => r[m.headers.indexOf(name)]);

describe('table fence grammar', () => {
  test.each([
    ['nonsense', 'unrecognized header line: nonsense'],
    [`${'x'.repeat(70)}`, `unrecognized header line: ${'x'.repeat(60)}`],
    ['sort = due sideways', 'sort wants "<col> asc|desc", got: due sideways'],
    ['filter = effort >', 'filter wants "<col> <op> <value>", got: effort >'],
    ['summary = effort:sum, effort:median', 'summary wants "<col>:<fn>", got: effort:median'],
    ['colour = red', 'unknown header key: colour'],
  ])('%j fails with %j', (header, error) => expect(parseTableFence(`${header}\n${table}`)).toEqual({ error }));

  test.each([
    ['| only |', 'table body needs a GFM pipe table (header + separator)'],
    ['| a |\n| b |', 'second table line must be the GFM separator row'],
  ])('%j fails with %j', (body, error) => expect(parseTableFence(body)).toEqual({ error }));

  test('columns, repeated lines, padding and cutting of rows', () => {
    const m = parseTableFence(
      '# comment\ncolumns = a:number, b : select(x | y), c:weird, d\nsearch = yes\nsummary = a:sum\nsummary = a:count\n| a | b |\n|-|-|\n| 1 |\n| 1 | 2 | 3 |',
    ) as TableModel;
    expect(m.columns).toEqual({
      a: { name: 'a', type: 'number' },
      b: { name: 'b', type: 'select', options: ['x', 'y'] },
      c: { name: 'c', type: 'text' },
      d: { name: 'd', type: 'text' },
    });
    expect(m.search).toBe(false);
    expect(m.summary).toEqual([
      { col: 'a', fn: 'sum' },
      { col: 'a', fn: 'count' },
    ]);
    expect(m.rows).toEqual([
      ['1', ''],
      ['1', '2'],
    ]);
    expect((parseTableFence('search = true\n| a |\n|-|') as TableModel).search).toBe(true);
  });

  test.each([
    ['1,234.5', 1234.5],
    ['12 kg', 12],
    ['$5', NaN],
    ['-3e2x', -300],
  ])('number %j reads %d', (cell, value) => expect(parseTableNumber(cell)).toBe(value));
});

describe('filtering, searching and sorting', () => {
  const typed = 'columns = effort:number, due:date';
  test.each([
    ['filter = effort > 3', ['b']],
    ['filter = effort != 3', ['b', 'c']],
    ['filter = status == done', ['a']],
    ['filter = status == Done', []],
    ['filter = status contains DON', ['a']],
    ['filter = status > doing', ['a', 'c']],
    ['filter = nothere == x', ['a', 'b', 'c']],
  ])('%s keeps %j', (filter, tasks) => {
    const m = model(`${typed}\n${filter}`);
    expect(col(m, visibleTableRows(m, '', null), 'task')).toEqual(tasks);
  });

  test('dates sort with unreadable ones last, first in descending order; search narrows', () => {
    const m = model(`${typed}\nsort = due asc`);
    expect(col(m, visibleTableRows(m, '', m.sort!), 'task')).toEqual(['c', 'a', 'b']);
    expect(col(m, visibleTableRows(m, '', { col: 'due', dir: 'desc' }), 'task')).toEqual(['b', 'a', 'c']);
    expect(col(m, visibleTableRows(m, 'DO', null), 'task')).toEqual(['a', 'b', 'c']);
    expect(col(m, visibleTableRows(m, 'doing', null), 'task')).toEqual(['b']);
  });
});

describe('summaries', () => {
  test('sum, avg and count over shown rows; no number gives a dash', () => {
    const m = model('columns = effort:number');
    const rows = m.rows.slice(0, 2);
    expect(['sum', 'avg', 'min', 'max', 'count'].map((fn) => summaryText(m, rows, 'effort', fn as 'sum'))).toEqual([
      'sum: 8',
      'avg: 4',
      'min: 3',
      'max: 5',
      'n=2',
    ]);
    expect(summaryText(m, rows, 'status', 'sum')).toBe('sum: —');
    const tenths = parseTableFence('| v |\n|-|\n| 0.1 |\n| 0.2 |') as TableModel;
    expect(summaryText(tenths, tenths.rows, 'v', 'sum')).toBe('sum: 0.3');
  });

  test('a date column totals as dates', () => {
    const m = model('columns = due:date');
    expect(['min', 'max', 'avg', 'sum'].map((fn) => summaryText(m, m.rows, 'due', fn as 'min'))).toEqual([
      'min: 2026-01-02',
      'max: 2026-06-13',
      'avg: 2026-03-24',
      'sum: —',
    ]);
  });
});
