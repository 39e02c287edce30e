// The graph view: a graph fence's nodes and edges drawn on a canvas with
// semantic zoom, pan with inertia, labels placed by level of detail, hover
// tooltips, clickable nodes, legends and a playable reveal slider.

import { makeElement } from '../blockDom';
import { parseGraphFence, type GraphSpec, type GraphSpecEdge, type GraphSpecNode } from './graphFence';
import {
  clampView,
  glideStep,
  hiddenBySlider,
  labelCandidates,
  nodeLook,
  placeGraphLabels,
  tooltipDetail,
  wheelZoomFactor,
  zoomAbout,
  type View,
} from './graphMath';

interface NodeView {
  node: GraphSpecNode;
  visible: boolean;
  radius: number;
  fontSize: number;
  colour: string;
}

interface EdgeView {
  edge: GraphSpecEdge;
  a: NodeView;
  b: NodeView;
  colour: string;
  dashed: boolean;
  visible: boolean;
}

interface LabelEntry {
  wx: number;
  wy: number;
  alpha: number;
  dir: 1 | -1;
}

const LABEL_FONT = (size: number) =>
  `600 ${size}px ui-sans-serif, system-ui, -apple-system, 'Segoe UI', 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', 'Source Han Sans SC', sans-serif`;

const CONTROL_TEXTS = {
  zh: { prev: '上一格', next: '下一格', play: '自动播放', pause: '暂停' },
  en: { prev: 'Previous', next: 'Next', play: 'Play', pause: 'Pause' },
};

const make = makeElement;

export function renderGraphBlock(spec: GraphSpec, doc: Document = document): HTMLDivElement {
  const win = doc.defaultView;
  const texts = spec.lang === 'zh' ? CONTROL_TEXTS.zh : CONTROL_TEXTS.en;
  const root = make(doc, 'div', 'qn-graph');
  root.setAttribute('data-qn-graph-rendered', '1');

  // Controls
  const controls = make(doc, 'div', 'qn-graph-controls');
  root.append(controls);
  let range: HTMLInputElement | null = null;
  let prev: HTMLButtonElement | null = null;
  let next: HTMLButtonElement | null = null;
  let play: HTMLButtonElement | null = null;
  let valueLabel: HTMLSpanElement | null = null;
  const stepButton = (text: string, title: string, extra = '') => {
    const b = make(doc, 'button', `qn-graph-step${extra}`, text);
    b.title = title;
    b.setAttribute('aria-label', title);
    return b;
  };
  if (spec.slider) {
    const slider = make(doc, 'div', 'qn-graph-slider');
    range = make(doc, 'input');
    range.type = 'range';
    range.min = String(spec.slider.min);
    range.max = String(spec.slider.max);
    range.step = String(spec.slider.step);
    range.value = String(spec.slider.def);
    prev = stepButton('‹', texts.prev);
    next = stepButton('›', texts.next);
    play = stepButton('▸', texts.play, ' qn-graph-play');
    valueLabel = make(doc, 'span', 'qn-graph-slider-value', String(spec.slider.def));
    slider.append(
      make(doc, 'label', undefined, spec.slider.label ?? spec.slider.name),
      prev,
      range,
      next,
      play,
      valueLabel,
    );
    controls.append(slider);
  }
  if (spec.groups.length > 0) {
    const legend = make(doc, 'div', 'qn-graph-legend');
    for (const group of spec.groups) {
      const item = make(doc, 'span', 'qn-graph-legend-item');
      const dot = make(doc, 'span', 'qn-graph-legend-dot');
      dot.style.background = group.color;
      item.append(dot, make(doc, 'span', undefined, group.name));
      legend.append(item);
    }
    root.append(legend);
  }
  const stage = make(doc, 'div', 'qn-graph-stage qn-graph-loading');
  stage.style.background = spec.bg;
  const canvas = make(doc, 'canvas', 'qn-graph-canvas');
  canvas.style.width = '100%';
  canvas.style.aspectRatio = `${spec.width} / ${spec.height}`;
  const arm = make(doc, 'div', 'qn-graph-arm');
  const hint = make(doc, 'span', 'qn-graph-arm-hint', '🔍 点击启用缩放 · click to zoom');
  arm.append(hint);
  const reset = make(doc, 'button', 'qn-graph-reset', '⤾');
  reset.title = 'Reset view';
  reset.hidden = true;
  const tooltip = make(doc, 'div', 'qn-graph-tooltip');
  tooltip.hidden = true;
  stage.append(canvas, arm, reset, tooltip);
  root.append(stage);
  if (spec.rels.length > 0) {
    const legend = make(doc, 'div', 'qn-graph-legend qn-graph-legend-rels');
    for (const rel of spec.rels) {
      const item = make(doc, 'span', 'qn-graph-legend-item');
      const line = make(doc, 'span', 'qn-graph-legend-line');
      line.style.background = rel.dashed
        ? `repeating-linear-gradient(90deg, ${rel.color} 0 4px, transparent 4px 7px)`
        : rel.color;
      item.append(line, make(doc, 'span', undefined, rel.name));
      legend.append(item);
    }
    root.append(legend);
  }

  // Model of the drawing
  const groupColour = new Map(spec.groups.map((g) => [g.name, g.color]));
  const relOf = new Map(spec.rels.map((r) => [r.name, r]));
  const wmax = Math.max(1, ...spec.nodes.map((n) => n.w));
  const nodes: NodeView[] = spec.nodes.map((node) => ({
    node,
    visible: true,
    ...nodeLook(node.w, wmax),
    colour: (node.group !== undefined && groupColour.get(node.group)) || '#6b7280',
  }));
  const byId = new Map(nodes.map((n) => [n.node.id, n]));
  const edges: EdgeView[] = [];
  const adjacency = new Map<NodeView, EdgeView[]>(nodes.map((n) => [n, []]));
  for (const edge of spec.edges) {
    const a = byId.get(edge.a);
    const b = byId.get(edge.b);
    if (!a || !b) continue;
    const rel = edge.rel !== undefined ? relOf.get(edge.rel) : undefined;
    const view: EdgeView = { edge, a, b, colour: rel?.color ?? '#9ca3af', dashed: rel?.dashed ?? false, visible: true };
    edges.push(view);
    adjacency.get(a)!.push(view);
    if (b !== a) adjacency.get(b)!.push(view);
  }

  const ctx = canvas.getContext('2d');
  if (!ctx) return root;

  let current: View = { k: 1, tx: 0, ty: 0 };
  let target: View = { k: 1, tx: 0, ty: 0 };
  const velocity = { x: 0, y: 0 };
  const labels = new Map<NodeView, LabelEntry>();
  let lastPlacement: View = { k: -1, tx: 0, ty: 0 };
  let lastPlacementTime = 0;
  let placementDue = true;
  let cssWidth = 0;
  let cssHeight = 0;
  let s = 1;
  let ratio = 1;
  let armed = false;
  let hovered: NodeView | null = null;
  let framePending = false;
  let firstDrawn = false;
  let batches: { colour: string; dashed: boolean; segments: number[] }[] = [];

  const stageX = (x: number, v: View = current) => (x * v.k + v.tx) * s;
  const stageY = (y: number, v: View = current) => (y * v.k + v.ty) * s;
  const clamp = (v: View) => clampView(v, spec.width, spec.height);

  const request = () => {
    if (framePending || !win) return;
    framePending = true;
    win.requestAnimationFrame(frame);
  };

  const rebuildBatches = () => {
    const byStyle = new Map<string, { colour: string; dashed: boolean; segments: number[] }>();
    for (const e of edges) {
      if (!e.visible) continue;
      const key = `${e.colour}|${e.dashed}`;
      let batch = byStyle.get(key);
      if (!batch) byStyle.set(key, (batch = { colour: e.colour, dashed: e.dashed, segments: [] }));
      batch.segments.push(e.a.node.x, e.a.node.y, e.b.node.x, e.b.node.y);
    }
    batches = [...byStyle.values()];
  };

  const updateVisibility = () => {
    const threshold = range ? Number(range.value) : null;
    for (const n of nodes) n.visible = !hiddenBySlider(spec, n.node.attrs, threshold);
    for (const e of edges) e.visible = e.a.visible && e.b.visible && !hiddenBySlider(spec, e.edge.attrs, threshold);
    // A node the slider hides loses its tooltip with its dot.
    if (hovered && !hovered.visible) {
      hovered = null;
      tooltip.hidden = true;
    }
    rebuildBatches();
    placementDue = true;
    request();
  };

  const place = (now: number) => {
    placementDue = false;
    lastPlacementTime = now;
    lastPlacement = { ...current };
    const candidates = labelCandidates(nodes, current, spec.width, spec.height);
    const spots = placeGraphLabels(
      candidates.map((n) => ({
        cx: stageX(n.node.x),
        cy: stageY(n.node.y),
        r: n.radius,
        fs: n.fontSize,
        label: n.node.label,
      })),
    );
    const labelled = new Set<NodeView>();
    candidates.forEach((n, i) => {
      const spot = spots[i];
      if (!spot) return;
      labelled.add(n);
      const wx = (spot.x / s - current.tx) / current.k;
      const wy = (spot.y / s - current.ty) / current.k;
      const entry = labels.get(n);
      if (entry) Object.assign(entry, { wx, wy, dir: 1 });
      else labels.set(n, { wx, wy, alpha: 0, dir: 1 });
    });
    for (const [n, entry] of labels) if (!labelled.has(n)) entry.dir = -1;
  };

  const placementWanted = (now: number) => {
    if (now - lastPlacementTime < 120) return false;
    if (placementDue || lastPlacement.k < 0) return true;
    return (
      Math.abs(Math.log(current.k / lastPlacement.k)) > 0.09 ||
      Math.abs(current.tx - lastPlacement.tx) * s > 0.2 * cssWidth ||
      Math.abs(current.ty - lastPlacement.ty) * s > 0.2 * cssHeight
    );
  };

  const draw = () => {
    if (canvas.width === 0) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const scale = ratio * s * current.k;
    ctx.setTransform(scale, 0, 0, scale, ratio * s * current.tx, ratio * s * current.ty);
    ctx.globalAlpha = 0.38;
    ctx.lineWidth = (1.1 * ratio) / scale;
    for (const batch of batches) {
      ctx.strokeStyle = batch.colour;
      ctx.setLineDash(batch.dashed ? [(5 * ratio) / scale, (4 * ratio) / scale] : []);
      ctx.beginPath();
      const seg = batch.segments;
      for (let i = 0; i < seg.length; i += 4) {
        ctx.moveTo(seg[i], seg[i + 1]);
        ctx.lineTo(seg[i + 2], seg[i + 3]);
      }
      ctx.stroke();
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    if (hovered) {
      ctx.globalAlpha = 0.9;
      ctx.lineWidth = 1.6;
      for (const e of adjacency.get(hovered) ?? []) {
        if (!e.visible) continue;
        ctx.strokeStyle = e.colour;
        ctx.setLineDash(e.dashed ? [5, 4] : []);
        ctx.beginPath();
        ctx.moveTo(stageX(e.a.node.x), stageY(e.a.node.y));
        ctx.lineTo(stageX(e.b.node.x), stageY(e.b.node.y));
        ctx.stroke();
      }
    }
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    ctx.lineWidth = 1;
    ctx.strokeStyle = spec.bg;
    for (const n of nodes) {
      if (!n.visible) continue;
      const x = stageX(n.node.x);
      const y = stageY(n.node.y);
      if (x < -20 || y < -20 || x > cssWidth + 20 || y > cssHeight + 20) continue;
      ctx.fillStyle = n.colour;
      ctx.beginPath();
      ctx.arc(x, y, n.radius + (n === hovered ? 2 : 0), 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
    }
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    for (const [n, entry] of labels) {
      if (entry.alpha <= 0 || !n.visible) continue;
      const x = stageX(entry.wx);
      const y = stageY(entry.wy);
      if (x < -80 || x > cssWidth + 80 || y < -30 || y > cssHeight + 30) continue;
      ctx.globalAlpha = entry.alpha;
      ctx.font = LABEL_FONT(n.fontSize);
      ctx.lineWidth = 3;
      ctx.strokeStyle = 'rgba(13, 17, 23, 0.75)';
      ctx.strokeText(n.node.label, x, y);
      ctx.fillStyle = '#e5e7eb';
      ctx.fillText(n.node.label, x, y);
    }
    ctx.globalAlpha = 1;
    if (!firstDrawn) {
      firstDrawn = true;
      stage.classList.remove('qn-graph-loading');
    }
  };

  function frame(now: number): void {
    framePending = false;
    if (cssWidth === 0) resize();
    let moving = false;
    if (Math.abs(velocity.x) > 0.05 || Math.abs(velocity.y) > 0.05) {
      current = clamp({ ...current, tx: current.tx + velocity.x, ty: current.ty + velocity.y });
      target = clamp({ ...target, tx: current.tx, ty: current.ty });
      velocity.x *= 0.9;
      velocity.y *= 0.9;
      moving = true;
    }
    const glide = glideStep(current, target);
    current = glide.view;
    moving ||= glide.moving;
    if (placementWanted(now)) place(now);
    let fading = false;
    for (const [n, entry] of labels) {
      entry.alpha = Math.min(1, Math.max(0, entry.alpha + 0.14 * entry.dir));
      if (entry.dir < 0 && entry.alpha <= 0) labels.delete(n);
      else if (entry.alpha < 1 || entry.dir < 0) fading = true;
    }
    draw();
    reset.hidden = !(current.k > 1.02 || Math.abs(current.tx) > 1 || Math.abs(current.ty) > 1);
    if (moving || fading) request();
    else if (placementDue || (lastPlacement.k > 0 && Math.abs(Math.log(current.k / lastPlacement.k)) > 0.01)) {
      place(now);
      request();
    }
  }

  function resize(): void {
    const width = stage.clientWidth;
    if (width <= 0) return;
    ratio = Math.min(3, Math.max(1, win?.devicePixelRatio || 1));
    cssWidth = width;
    cssHeight = Math.round((width * spec.height) / spec.width);
    s = cssWidth / spec.width;
    canvas.style.height = `${cssHeight}px`;
    canvas.width = Math.round(cssWidth * ratio);
    canvas.height = Math.round(cssHeight * ratio);
    placementDue = true;
    request();
  }

  const resetView = () => {
    target = { k: 1, tx: 0, ty: 0 };
    velocity.x = velocity.y = 0;
    request();
  };

  const armNow = () => {
    if (armed) return;
    armed = true;
    arm.hidden = true;
    stage.classList.add('qn-graph-armed');
  };
  if (win?.matchMedia?.('(hover: hover) and (pointer: fine)').matches) armNow();
  arm.addEventListener('click', armNow);

  let flashTimer: ReturnType<typeof setTimeout> | undefined;
  const pointOf = (event: MouseEvent) => {
    const rect = canvas.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  stage.addEventListener(
    'wheel',
    (event) => {
      if (!armed && !event.ctrlKey) {
        hint.classList.add('qn-graph-arm-flash');
        clearTimeout(flashTimer);
        flashTimer = setTimeout(() => hint.classList.remove('qn-graph-arm-flash'), 900);
        return;
      }
      armNow();
      event.preventDefault();
      const p = pointOf(event);
      const zoomed = zoomAbout(
        target,
        p.x,
        p.y,
        wheelZoomFactor(event.deltaY, event.deltaMode),
        s,
        spec.width,
        spec.height,
      );
      if (!zoomed) return;
      target = zoomed;
      request();
    },
    { passive: false },
  );

  const pointers = new Map<number, { x: number; y: number }>();
  let dragDistance = 0;
  let pinchDistance = 0;
  let lastPan = { x: 0, y: 0 };
  const spread = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (!armed) return;
    canvas.setPointerCapture?.(event.pointerId);
    pointers.set(event.pointerId, pointOf(event));
    dragDistance = 0;
    velocity.x = velocity.y = 0;
    lastPan = { x: 0, y: 0 };
    if (pointers.size === 2) pinchDistance = spread();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!armed) return;
    const p = pointOf(event);
    const before = pointers.get(event.pointerId);
    if (!before) {
      if (pointers.size === 0) hover(p);
      return;
    }
    pointers.set(event.pointerId, p);
    if (pointers.size === 1) {
      const dx = p.x - before.x;
      const dy = p.y - before.y;
      dragDistance += Math.abs(dx) + Math.abs(dy);
      current = clamp({ ...current, tx: current.tx + dx / s, ty: current.ty + dy / s });
      target = { ...current };
      lastPan = { x: dx / s, y: dy / s };
      request();
    } else if (pointers.size === 2) {
      const distance = spread();
      if (pinchDistance > 0) {
        const [a, b] = [...pointers.values()];
        const zoomed = zoomAbout(
          current,
          (a.x + b.x) / 2,
          (a.y + b.y) / 2,
          distance / pinchDistance,
          s,
          spec.width,
          spec.height,
        );
        if (zoomed) {
          current = zoomed;
          target = { ...current };
          request();
        }
      }
      pinchDistance = distance;
    }
  });
  const release = (event: PointerEvent) => {
    if (!pointers.has(event.pointerId)) return;
    if (pointers.size === 1 && dragDistance > 8) {
      velocity.x = lastPan.x;
      velocity.y = lastPan.y;
      request();
    }
    pointers.delete(event.pointerId);
    pinchDistance = 0;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('dblclick', (event) => {
    if (!armed) return;
    event.preventDefault();
    resetView();
  });
  reset.addEventListener('click', resetView);

  const hitTest = (p: { x: number; y: number }): NodeView | null => {
    let best: NodeView | null = null;
    let bestDistance = Infinity;
    for (const n of nodes) {
      if (!n.visible) continue;
      const d = Math.hypot(stageX(n.node.x) - p.x, stageY(n.node.y) - p.y);
      if (d < n.radius + 4 && d < bestDistance) {
        best = n;
        bestDistance = d;
      }
    }
    return best;
  };
  function hover(p: { x: number; y: number }): void {
    const hit = hitTest(p);
    if (hit !== hovered) {
      hovered = hit;
      request();
    }
    canvas.style.cursor = hit ? (hit.node.url ? 'pointer' : 'default') : 'grab';
    if (!hit) {
      tooltip.hidden = true;
      return;
    }
    const strong = make(doc, 'strong', undefined, hit.node.label);
    const detail = make(doc, 'span', undefined, tooltipDetail(spec, hit.node));
    tooltip.replaceChildren(strong, detail);
    tooltip.style.left = `${Math.min(p.x + 12, cssWidth - 160)}px`;
    tooltip.style.top = `${p.y + 12}px`;
    tooltip.hidden = false;
  }
  canvas.addEventListener('pointerleave', () => {
    tooltip.hidden = true;
    if (hovered) {
      hovered = null;
      request();
    }
  });
  canvas.addEventListener('click', (event) => {
    if (!armed || dragDistance > 6) return;
    const hit = hitTest(pointOf(event));
    if (hit?.node.url) win?.open(hit.node.url, '_blank');
  });

  // Slider
  if (range && spec.slider && prev && next && play && valueLabel) {
    const { min, max, step } = spec.slider;
    const onInput = () => {
      valueLabel!.textContent = range!.value;
      prev!.disabled = Number(range!.value) <= min;
      next!.disabled = Number(range!.value) >= max;
      updateVisibility();
    };
    const setValue = (value: number) => {
      const held = Math.min(max, Math.max(min, value));
      if (held === Number(range!.value)) return false;
      range!.value = String(held);
      onInput();
      return true;
    };
    prev.disabled = spec.slider.def <= min;
    next.disabled = spec.slider.def >= max;
    range.addEventListener('input', onInput);
    prev.addEventListener('click', () => setValue(Number(range!.value) - step));
    next.addEventListener('click', () => setValue(Number(range!.value) + step));
    let timer: ReturnType<typeof setInterval> | null = null;
    const showPlaying = (playing: boolean) => {
      play!.textContent = playing ? '‖' : '▸';
      play!.title = playing ? texts.pause : texts.play;
      play!.setAttribute('aria-label', play!.title);
      play!.classList.toggle('qn-graph-playing', playing);
    };
    const stop = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
      showPlaying(false);
    };
    play.addEventListener('click', () => {
      if (timer !== null) return stop();
      if (Number(range!.value) >= max) setValue(min);
      showPlaying(true);
      timer = setInterval(() => {
        if (!root.isConnected) return stop();
        setValue(Number(range!.value) + step);
        if (Number(range!.value) >= max) stop();
      }, 700);
    });
  }

  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(() => resize()).observe(stage);
  updateVisibility();
  resize();
  return root;
}

export function hydrateGraphBlocks(container: HTMLElement): void {
  for (const code of container.querySelectorAll<HTMLElement>('pre > code.language-graph')) {
    const pre = code.parentElement!;
    if (pre.hasAttribute('data-qn-graph-rendered') || pre.hasAttribute('data-qn-graph-failed')) continue;
    const { spec, errors } = parseGraphFence(code.textContent ?? '');
    if (!spec) {
      pre.setAttribute('data-qn-graph-failed', '1');
      continue;
    }
    if (spec.width <= 0 || spec.height <= 0) {
      // No drawing scale: the block shows its source under the size error instead.
      pre.setAttribute('data-qn-graph-failed', '1');
      const note = container.ownerDocument.createElement('div');
      note.className = 'qn-graph-error';
      note.textContent = errors.find((e) => e.startsWith('graph: size')) ?? 'graph: size must be above 0';
      pre.before(note);
      continue;
    }
    pre.setAttribute('data-qn-graph-rendered', '1');
    pre.replaceWith(renderGraphBlock(spec, container.ownerDocument));
  }
}
