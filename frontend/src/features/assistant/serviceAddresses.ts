// Base addresses of the outside services the assistant talks to: settings of the build.
// Tests point them at local fakes on 127.0.0.1.

export interface ServiceAddresses {
  anthropic: string;
  openai: string;
  chatgpt: string;
  openaiAuth: string;
  gemini: string;
  ollama: string;
  tavily: string;
  brave: string;
}

const defaults: ServiceAddresses = {
  anthropic: 'https://api.anthropic.com',
  openai: 'https://api.openai.com',
  chatgpt: 'https://chatgpt.com',
  openaiAuth: 'https://auth.openai.com',
  gemini: 'https://generativelanguage.googleapis.com',
  ollama: 'http://localhost:11434',
  tavily: 'https://api.tavily.com',
  brave: 'https://api.search.brave.com',
};

export const serviceAddresses: ServiceAddresses = { ...defaults };

/** The OAuth client id the sign-in service issued for this application (a build setting). */
export const chatGptClientId = (): string =>
  ((import.meta.env as Record<string, string | undefined>).VITE_KOVA_CHATGPT_CLIENT_ID ?? '').trim();

/** The access token's claim that carries the ChatGPT account. */
export const CHATGPT_AUTH_CLAIM = 'https://api.openai.com/auth';

export function setServiceAddresses(next: Partial<ServiceAddresses> | null): void {
  Object.assign(serviceAddresses, next ?? defaults);
}
