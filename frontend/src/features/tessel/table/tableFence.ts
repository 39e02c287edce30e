// The grammar of table fences (typed columns, sort, filter, summaries, search
// over a GFM pipe table) and the pure rules of reading, filtering, sorting and
// totalling their cells.

export type ColumnType = 'text' | 'number' | 'date' | 'select' | 'checkbox' | 'url';
export type FilterOp = '==' | '!=' | '>' | '<' | '>=' | '<=' | 'contains';
export type SummaryFn = 'sum' | 'avg' | 'min' | 'max' | 'count';

export interface TableColumn {
  name: string;
  type: ColumnType;
  options?: string[];
}

export interface TableModel {
  columns: Record<string, TableColumn>;
  sort?: { col: string; dir: 'asc' | 'desc' };
  filter?: { col: string; op: FilterOp; value: string };
  summary: { col: string; fn: SummaryFn }[];
  search: boolean;
  headers: string[];
  rows: string[][];
}

const COLUMN_TYPES: ColumnType[] = ['text', 'number', 'date', 'select', 'checkbox', 'url'];
const SUMMARY_FNS: SummaryFn[] = ['sum', 'avg', 'min', 'max', 'count'];
export const pillHuePalette = [205, 150, 38, 0, 270, 320];

export function parseTableColumns(value: string): Record<string, TableColumn> {
  const pieces: string[] = [];
  let depth = 0;
  let current = '';
  for (const ch of value) {
    if (ch === '(') depth++;
    else if (ch === ')') depth = Math.max(0, depth - 1);
    if (ch === ',' && depth === 0) {
      pieces.push(current);
      current = '';
    } else current += ch;
  }
  if (current.trim() !== '') pieces.push(current);
  const columns: Record<string, TableColumn> = {};
  for (const piece of pieces) {
    const m = /^([^:]+?)\s*(?::\s*(\w+)\s*(?:\(([^)]*)\))?)?$/.exec(piece.trim());
    if (!m) continue;
    const name = m[1].trim();
    const type = COLUMN_TYPES.includes(m[2] as ColumnType) ? (m[2] as ColumnType) : 'text';
    const column: TableColumn = { name, type };
    if (type === 'select' && m[3] !== undefined) column.options = m[3].split('|').map((o) => o.trim());
    columns[name] = column;
  }
  return columns;
}

const splitCells = (line: string): string[] =>
  line
    .replace(/^\|/, '')
    .replace(/\|\s*$/, '')
    .split('|')
    .map((c) => c.trim());

export function parseTableFence(body: string): TableModel | { error: string } {
  const lines = body.split('\n').map((l) => l.replace(/\r$/, ''));
  const model: TableModel = { columns: {}, summary: [], search: false, headers: [], rows: [] };
  let i = 0;
  for (; i < lines.length; i++) {
    const line = lines[i].trim();
    if (line === '' || line.startsWith('#')) continue;
    if (line.startsWith('|')) break;
    const m = /^(\w+)\s*=\s*(.+)$/.exec(line);
    if (!m) return { error: `unrecognized header line: ${line.slice(0, 60)}` };
    const value = m[2].trim();
    switch (m[1]) {
      case 'columns':
        model.columns = parseTableColumns(value);
        break;
      case 'sort': {
        const s = /^(.+?)\s+(asc|desc)$/.exec(value);
        if (!s) return { error: `sort wants "<col> asc|desc", got: ${value}` };
        model.sort = { col: s[1].trim(), dir: s[2] as 'asc' | 'desc' };
        break;
      }
      case 'filter': {
        const f = /^(\S+)\s+(==|!=|>=|<=|>|<|contains)\s+(.+)$/.exec(value);
        if (!f) return { error: `filter wants "<col> <op> <value>", got: ${value}` };
        model.filter = { col: f[1], op: f[2] as FilterOp, value: f[3].trim() };
        break;
      }
      case 'summary':
        for (const raw of value.split(',')) {
          const piece = raw.trim();
          const s = /^(.+?):(\w+)$/.exec(piece);
          if (!s || !SUMMARY_FNS.includes(s[2] as SummaryFn))
            return { error: `summary wants "<col>:<fn>", got: ${piece}` };
          model.summary.push({ col: s[1].trim(), fn: s[2] as SummaryFn });
        }
        break;
      case 'search':
        model.search = value === 'true';
        break;
      default:
        return { error: `unknown header key: ${m[1]}` };
    }
  }
  const tableLines = lines
    .slice(i)
    .filter((l) => l.trim().startsWith('|'))
    .map((l) => l.trim());
  if (tableLines.length < 2) return { error: 'table body needs a GFM pipe table (header + separator)' };
  model.headers = splitCells(tableLines[0]);
  if (!/^[\s|:-]+$/.test(tableLines[1])) return { error: 'second table line must be the GFM separator row' };
  const count = model.headers.length;
  model.rows = tableLines.slice(2).map((line) => {
    const cells = splitCells(line).slice(0, count);
    while (cells.length < count) cells.push('');
    return cells;
  });
  return model;
}

export function parseTableNumber(cell: string): number {
  const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/.exec(cell.replace(/[,\s]/g, ''));
  return m ? Number.parseFloat(m[1]) : NaN;
}

export const parseTableDate = (cell: string): number => Date.parse(cell);

export const isCheckedCell = (cell: string): boolean =>
  /^\[\s*[xX]\s*\]$/.test(cell.trim()) || cell.trim().toLowerCase() === 'true';

export const columnType = (model: TableModel, header: string): ColumnType => model.columns[header]?.type ?? 'text';

const readAs = (type: ColumnType) => (type === 'date' ? parseTableDate : parseTableNumber);

export function matchesTableFilter(model: TableModel, row: string[]): boolean {
  const filter = model.filter;
  if (!filter) return true;
  const index = model.headers.indexOf(filter.col);
  if (index < 0) return true;
  const cell = row[index];
  if (filter.op === 'contains') return cell.toLowerCase().includes(filter.value.toLowerCase());
  const type = columnType(model, filter.col);
  if (type === 'number' || type === 'date') {
    const read = readAs(type);
    const a = read(cell);
    const b = read(filter.value);
    if (Number.isNaN(a) || Number.isNaN(b)) return filter.op === '!=';
    return compareWith(filter.op, a - b);
  }
  if (filter.op === '==') return cell === filter.value;
  if (filter.op === '!=') return cell !== filter.value;
  return compareWith(filter.op, cell.localeCompare(filter.value));
}

function compareWith(op: FilterOp, difference: number): boolean {
  switch (op) {
    case '==':
      return difference === 0;
    case '!=':
      return difference !== 0;
    case '>':
      return difference > 0;
    case '<':
      return difference < 0;
    case '>=':
      return difference >= 0;
    default:
      return difference <= 0;
  }
}

export function compareTableCells(type: ColumnType, a: string, b: string): number {
  if (type === 'number' || type === 'date') {
    const read = readAs(type);
    const x = read(a);
    const y = read(b);
    if (Number.isNaN(x) && Number.isNaN(y)) return a.localeCompare(b);
    if (Number.isNaN(x)) return 1;
    if (Number.isNaN(y)) return -1;
    return x - y;
  }
  if (type === 'checkbox') {
    const x = isCheckedCell(a);
    return x === isCheckedCell(b) ? 0 : x ? -1 : 1;
  }
  return a.localeCompare(b);
}

export const shortestNumber = (value: number): string => String(Number(value.toFixed(4)));

/** ISO day of a date reading (UTC, as `Date.parse` reads an ISO date). */
const isoDay = (time: number) => new Date(time).toISOString().slice(0, 10);

export function summaryText(model: TableModel, rows: string[][], col: string, fn: SummaryFn): string {
  if (fn === 'count') return `n=${rows.length}`;
  const index = model.headers.indexOf(col);
  const cells = rows.map((r) => r[index]);
  if (columnType(model, col) === 'date') {
    // Dates total as dates: the earliest, the latest, the mean day; a sum of dates means nothing.
    const times = cells.map(parseTableDate).filter((t) => !Number.isNaN(t));
    if (times.length === 0 || fn === 'sum') return `${fn}: —`;
    if (fn === 'avg') return `avg: ${isoDay(times.reduce((s, t) => s + t, 0) / times.length)}`;
    const pick = fn === 'min' ? Math.min(...times) : Math.max(...times);
    return `${fn}: ${cells.find((c) => parseTableDate(c) === pick)}`;
  }
  const values = cells.map(parseTableNumber).filter((v) => !Number.isNaN(v));
  if (values.length === 0) return `${fn}: —`;
  const sum = values.reduce((s, v) => s + v, 0);
  const value =
    fn === 'sum' ? sum : fn === 'avg' ? sum / values.length : fn === 'min' ? Math.min(...values) : Math.max(...values);
  return `${fn}: ${shortestNumber(value)}`;
}

/** Rows to show for the view state: filtered, searched, then sorted (stable). */
export function visibleTableRows(
  model: TableModel,
  search: string,
  sort: { col: string; dir: 'asc' | 'desc' } | null,
): string[][] {
  let rows = model.rows.filter((r) => matchesTableFilter(model, r));
  if (search !== '') {
    const needle = search.toLowerCase();
    rows = rows.filter((r) => r.some((c) => c.toLowerCase().includes(needle)));
  }
  const index = sort ? model.headers.indexOf(sort.col) : -1;
  if (sort && index >= 0) {
    const type = columnType(model, sort.col);
    const sign = sort.dir === 'desc' ? -1 : 1;
    rows = rows
      .map((row, order) => ({ row, order }))
      .sort((x, y) => sign * compareTableCells(type, x.row[index], y.row[index]) || x.order - y.order)
      .map((x) => x.row);
  }
  return rows;
}

/** What the document validator needs of a table fence: its headers and the columns it names. */
export function tableForValidator(body: string): { error: string } | { headers: string[]; columns: string[] } {
  const model = parseTableFence(body);
  if ('error' in model) return model;
  const columns = [
    ...(model.sort ? [model.sort.col] : []),
    ...(model.filter ? [model.filter.col] : []),
    ...model.summary.map((s) => s.col),
  ];
  return { headers: model.headers, columns: [...new Set(columns)] };
}
