// The interactive table of a table fence: header clicks sort, the search box
// narrows the rows, the footer totals what is shown. View state only.

import { takeFenceBlocks } from '../blockDom';
import {
  isCheckedCell,
  parseTableFence,
  pillHuePalette,
  summaryText,
  visibleTableRows,
  type TableColumn,
  type TableModel,
} from './tableFence';

export function renderTableCell(doc: Document, cell: string, column: TableColumn | undefined): HTMLTableCellElement {
  const td = doc.createElement('td');
  const type = column?.type ?? 'text';
  if (type === 'checkbox') {
    td.className = 'qn-table-cell-center';
    const box = doc.createElement('input');
    box.type = 'checkbox';
    box.disabled = true;
    box.checked = isCheckedCell(cell);
    td.append(box);
  } else if (type === 'select' && cell !== '') {
    const pill = doc.createElement('span');
    pill.className = 'qn-table-pill';
    pill.textContent = cell;
    const position = column?.options?.indexOf(cell) ?? -1;
    pill.style.setProperty('--pill-hue', String(pillHuePalette[Math.max(0, position) % 6]));
    td.append(pill);
  } else if (type === 'url' && cell !== '') {
    // eslint-disable-next-line no-control-regex
    const address = cell.replace(/[\u0000-\u0020]/g, '');
    if (/^https?:\/\//i.test(address)) {
      const link = doc.createElement('a');
      link.href = address;
      link.textContent = cell.replace(/^https?:\/\//i, '');
      td.append(link);
    } else td.textContent = cell;
  } else {
    if (type === 'number') td.className = 'qn-table-cell-num';
    td.textContent = cell;
  }
  return td;
}

export function renderTableBlock(model: TableModel, doc: Document = document): HTMLDivElement {
  const root = doc.createElement('div');
  root.className = 'qn-table';
  root.setAttribute('data-qn-table-rendered', '1');
  let sort = model.sort ? { ...model.sort } : null;
  let search = '';
  if (model.search) {
    const box = doc.createElement('input');
    box.type = 'search';
    box.placeholder = 'Search…';
    box.className = 'qn-table-search';
    box.addEventListener('input', () => {
      search = box.value;
      refresh();
    });
    root.append(box);
  }
  const table = doc.createElement('table');
  table.className = 'qn-table-el';
  const thead = doc.createElement('thead');
  const headRow = doc.createElement('tr');
  const tbody = doc.createElement('tbody');
  const tfoot = doc.createElement('tfoot');
  const heads = model.headers.map((header) => {
    const th = doc.createElement('th');
    th.tabIndex = 0;
    th.setAttribute('data-col', header);
    th.addEventListener('click', () => {
      sort =
        sort?.col === header ? { col: header, dir: sort.dir === 'asc' ? 'desc' : 'asc' } : { col: header, dir: 'asc' };
      refresh();
    });
    headRow.append(th);
    return th;
  });
  thead.append(headRow);
  table.append(thead, tbody, tfoot);
  root.append(table);

  function refresh(): void {
    model.headers.forEach((header, i) => {
      const arrow = sort?.col === header ? (sort.dir === 'asc' ? ' ▲' : ' ▼') : '';
      heads[i].textContent = header + arrow;
    });
    const rows = visibleTableRows(model, search, sort);
    tbody.replaceChildren(
      ...rows.map((row) => {
        const tr = doc.createElement('tr');
        row.forEach((cell, i) => tr.append(renderTableCell(doc, cell, model.columns[model.headers[i]])));
        return tr;
      }),
    );
    tfoot.replaceChildren();
    if (model.summary.length > 0) {
      const tr = doc.createElement('tr');
      tr.className = 'qn-table-summary';
      for (const header of model.headers) {
        const td = doc.createElement('td');
        td.textContent = model.summary
          .filter((s) => s.col === header)
          .map((s) => summaryText(model, rows, s.col, s.fn))
          .join(' · ');
        tr.append(td);
      }
      tfoot.append(tr);
    }
  }
  refresh();
  return root;
}

export function hydrateTableBlocks(container: HTMLElement): void {
  takeFenceBlocks(container, 'table', (text, pre) => {
    const model = parseTableFence(text);
    if ('error' in model) console.warn('[kova-md] table fence parse failed:', model.error);
    else pre.replaceWith(renderTableBlock(model, container.ownerDocument));
  });
}
