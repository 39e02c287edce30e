// A tool call the model asked for and its result.

export interface ToolCall {
  command: string;
  args: Record<string, unknown>;
}

export interface ToolResult {
  command: string;
  ok: boolean;
  output: string;
}
