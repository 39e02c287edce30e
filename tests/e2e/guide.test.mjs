// The reading view's context menu, local plugins from the library folder and
// the crash-report offer, in the real window: a right click shows the reading
// menu and one of its entries works; an enabled plugin adds a command while a
// broken one is contained with its error listed; a crashed previous session is
// offered for a report at the next start.

import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";

import { launchApp, RETURNING_FLAGS } from "./app.mjs";
import { makeScratchDirs, pollUntil } from "./webdriver.mjs";

const shots = process.env.KOVA_SHOTS_DIR;
let app;
const roots = [];
after(async () => {
  await app?.close();
  for (const root of roots) rmSync(root, { recursive: true, force: true });
});

/** Launches the program; one left running by a failed test is closed first, so the file still ends. */
async function launch(options) {
  await app?.close();
  app = await launchApp(options);
}

const until = (what, probe, timeoutMs = 15_000) =>
  pollUntil(() => app.run(probe), { timeoutMs, what });

async function shot(name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), await app.session.screenshot());
}

/** A profile that has seen every first-run step, with the given library folder. */
function returningProfile(prefix, extra = {}) {
  const dirs = makeScratchDirs(prefix);
  roots.push(dirs.root);
  const data = join(dirs.dataHome, "ai.kova.md");
  mkdirSync(data, { recursive: true });
  const flags = RETURNING_FLAGS;
  const store = {
    ...Object.fromEntries(flags.map((k) => [k, { value: true }])),
    ...extra,
  };
  writeFileSync(join(data, "store.json"), JSON.stringify(store));
  return { dirs, data };
}

const menuRows = () =>
  app.run(async () =>
    [...document.querySelectorAll(".kova-menu-row")].map((r) =>
      r.textContent.trim(),
    ),
  );

test("a right click in a document shows the reading menu, and Select All selects the document", async () => {
  const { dirs } = returningProfile("kova-guide-menu-");
  const file = join(dirs.home, "base-files README.md");
  copyFileSync("/usr/share/doc/base-files/README", file);
  await launch({ dirs, args: [file] });
  // The whole document: its first screen is on the page before the rest.
  await until(
    "the document",
    async () =>
      document
        .querySelector(".markdown-body")
        ?.textContent.includes("sanvila@debian.org") || null,
  );

  await app.run(async () => {
    const body = document.querySelector(".markdown-body");
    body.dispatchEvent(
      new MouseEvent("contextmenu", {
        bubbles: true,
        cancelable: true,
        clientX: 400,
        clientY: 220,
      }),
    );
  });
  await until(
    "the reading menu",
    async () => document.querySelector(".kova-menu-row") !== null || null,
  );
  const rows = await menuRows();
  for (const title of [
    "Select All",
    "Edit This Document",
    "Print / Export PDF",
    "Encrypt with Password…",
  ]) {
    assert.ok(rows.includes(title), `${title} in ${JSON.stringify(rows)}`);
  }
  assert.ok(!rows.includes("Copy"), "no Copy without a selection");
  await shot("doc-read-menu");

  await app.run(async () => {
    [...document.querySelectorAll(".kova-menu-row")]
      .find((r) => r.textContent.trim() === "Select All")
      .click();
  });
  const selected = await until("the selection", async () => {
    const text = window.getSelection()?.toString() ?? "";
    return text.length > 0 ? text : null;
  });
  const shown = await app.run(
    async () => document.querySelector(".markdown-body").textContent,
  );
  assert.equal(
    selected.replace(/\s+/g, " ").trim(),
    shown.replace(/\s+/g, " ").trim(),
  );
  await app.close();
  app = null;
});

test("a local plugin adds a command; a broken one is contained and its error shown", async () => {
  const library = makeScratchDirs("kova-guide-lib-").root;
  roots.push(library);
  const { dirs, data } = returningProfile("kova-guide-plugins-", {
    zephFolder: { value: library },
  });
  writeFileSync(
    join(data, "plugins.json"),
    JSON.stringify({
      "@host/enabled:hello": true,
      "@host/enabled:broken": true,
    }),
  );
  const plugins = join(library, ".kova", "plugins");
  const write = (id, manifest, script) => {
    mkdirSync(join(plugins, id), { recursive: true });
    writeFileSync(join(plugins, id, "manifest.json"), JSON.stringify(manifest));
    if (script !== undefined)
      writeFileSync(join(plugins, id, "main.js"), script);
  };
  write(
    "hello",
    {
      id: "hello",
      name: "Hello",
      version: "0.1.0",
      description: "Says hello.",
    },
    `module.exports = {
      activate(ctx) {
        // The plugin has no page of its own to touch: it acts through its context.
        ctx.commands.register({ id: 'hello.greet', title: 'Hello: Greet', run: () => ctx.commands.execute('kova.core.toggleTheme') });
      },
    };`,
  );
  write(
    "broken",
    { id: "broken", name: "Broken", version: "1.0.0" },
    "export default {};",
  );
  write("stray", { id: "other-name", name: "Stray", version: "1.0.0" });

  await launch({ dirs });
  const press = (key, modifiers = {}) =>
    app.run(
      async (key, modifiers) => {
        window.dispatchEvent(
          new KeyboardEvent("keydown", {
            key,
            bubbles: true,
            cancelable: true,
            ...modifiers,
          }),
        );
      },
      key,
      modifiers,
    );
  await press("P", { ctrlKey: true, shiftKey: true });
  await until(
    "the palette",
    async () => document.querySelector(".kova-palette-input") !== null || null,
  );
  const found = await until("the plugin command in the palette", async () => {
    const input = document.querySelector(".kova-palette-input");
    const setValue = Object.getOwnPropertyDescriptor(
      HTMLInputElement.prototype,
      "value",
    ).set;
    setValue.call(input, ">Hello: Greet");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const rows = [
      ...document.querySelectorAll(
        '.kova-palette-row, .kova-palette-item, [role="option"]',
      ),
    ];
    const row = rows.find((r) => r.textContent.includes("Hello: Greet"));
    if (!row) return null;
    input.dispatchEvent(
      new KeyboardEvent("keydown", {
        key: "Enter",
        bubbles: true,
        cancelable: true,
      }),
    );
    return true;
  });
  assert.equal(found, true);
  await until(
    "the command to run",
    async () => document.documentElement.getAttribute("data-theme") === "dark" || null,
  );

  await press(",", { ctrlKey: true });
  await until(
    "the settings",
    async () => document.querySelector(".kova-settings-card") !== null || null,
  );
  await app.run(async () => {
    [...document.querySelectorAll(".kova-settings-nav-item")]
      .find((b) => b.textContent.trim() === "Manage")
      .click();
  });
  const cards = await until("the load errors", async () => {
    const list = [...document.querySelectorAll("[data-plugin-error]")].map(
      (c) => [
        c.getAttribute("data-plugin-error"),
        c.querySelector(
          ".kova-plugin-error-head span:not(.kova-plugin-error-dot)",
        )?.textContent ?? "",
      ],
    );
    return list.length === 2 ? list : null;
  });
  const byId = Object.fromEntries(cards);
  assert.equal(
    byId.stray,
    "manifest: manifest.id 'other-name' must equal the folder name 'stray'",
  );
  assert.match(byId.broken, /^compile: /);
  const rows = await app.run(async () =>
    [...document.querySelectorAll(".kova-plugin-row[data-plugin]")].map((r) => [
      r.getAttribute("data-plugin"),
      r.querySelector('[role="switch"]')?.getAttribute("aria-checked") ?? null,
      Boolean(
        [...r.querySelectorAll("button")].find(
          (b) => b.textContent === "Uninstall",
        ),
      ),
    ]),
  );
  assert.deepEqual(
    rows.filter(([id]) => id === "hello" || id === "broken").sort(),
    [
      ["broken", "false", true],
      ["hello", "true", true],
    ],
  );
  await shot("plugins-manage");
  await app.close();
  app = null;
});

test("a crashed previous session is offered for a report at the next start", async () => {
  const { dirs, data } = returningProfile("kova-guide-crash-");
  mkdirSync(join(data, "logs"), { recursive: true });
  writeFileSync(
    join(data, "logs", "kova-md.log"),
    "[2026-12-13][09:15:02][quillon_lib][INFO] kova-md started (v1.4.10, linux)\n" +
      "[2026-12-13][09:20:00][webview][INFO] opened /home/someone/private/diary.md\n" +
      "[2026-12-13][10:20:02][panic][ERROR] PANIC at src/lib/dispatch.cpp:12:5: boom\n",
  );
  await launch({ dirs });
  const offer = await until(
    "the crash-report offer",
    async () => {
      const card = document.querySelector(".kova-confirm-card");
      if (!card) return null;
      return {
        title: card.querySelector(".kova-confirm-title")?.textContent.trim(),
        detail: card.querySelector(".kova-confirm-detail")?.textContent ?? "",
        buttons: [...card.querySelectorAll("button")].map((b) =>
          b.textContent.trim(),
        ),
      };
    },
    20_000,
  );
  assert.equal(offer.title, "Kova MD crashed last time");
  assert.match(
    offer.detail,
    /^Kova MD 1\.4\.10 \(reported by 1\.4\.11\) · linux · /,
  );
  assert.match(offer.detail, /--- crash excerpt \(redacted\) ---\n/);
  assert.match(offer.detail, /boom/);
  assert.ok(!offer.detail.includes("/home/someone"), offer.detail);
  assert.deepEqual(offer.buttons.sort(), ["Not now", "Send report"]);
  await shot("crash-offer");
  await app.run(async () => {
    [...document.querySelectorAll(".kova-confirm-card button")]
      .find((b) => b.textContent.trim() === "Not now")
      .click();
  });
  await until("the offer to close", async () =>
    document.querySelector(".kova-confirm-card") ? null : true,
  );
});
