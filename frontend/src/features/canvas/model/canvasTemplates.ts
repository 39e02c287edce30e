// The ready-made canvases a new canvas can start from.

export interface CanvasTemplate {
  key: string;
  label: string;
  hint: string;
  source: string;
}

export const CANVAS_TEMPLATES: CanvasTemplate[] = [
  {
    key: 'mindmap',
    label: 'Mind map',
    hint: 'Central idea + branches',
    source: [
      'node root at 360,200 color #7E73F7 "Central idea"',
      'node a at 60,60 "Branch 1"',
      'node b at 60,340 "Branch 2"',
      'node c at 680,60 "Branch 3"',
      'node d at 680,340 "Branch 4"',
      'edge root -> a',
      'edge root -> b',
      'edge root -> c',
      'edge root -> d',
    ].join('\n'),
  },
  {
    key: 'flowchart',
    label: 'Flowchart',
    hint: 'Start → steps → end',
    source: [
      'node s at 300,0 type ellipse color 4 "Start"',
      'node p1 at 300,150 "Step 1"',
      'node dec at 300,300 color 3 "Decision?"',
      'node p2 at 300,450 "Step 2"',
      'node e at 300,600 type ellipse color 2 "End"',
      'edge s -> p1',
      'edge p1 -> dec',
      'edge dec -> p2 "yes"',
      'edge p2 -> e',
    ].join('\n'),
  },
  {
    key: 'kanban',
    label: 'Kanban',
    hint: 'To Do / Doing / Done',
    source: [
      'node todo at 0,0 size 260x440 type group color 1 "To Do"',
      'node doing at 300,0 size 260x440 type group color 3 "Doing"',
      'node done at 600,0 size 260x440 type group color 2 "Done"',
      'node c1 at 24,56 size 212x70 "Task A"',
      'node c2 at 24,150 size 212x70 "Task B"',
      'node c3 at 324,56 size 212x70 "Task C"',
      'node c4 at 624,56 size 212x70 "Task D"',
    ].join('\n'),
  },
];
