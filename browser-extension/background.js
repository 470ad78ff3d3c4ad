// Kelvo's browser extension: answers the running Kelvo program, through its
// native-messaging host, with the tabs of this browser, and sends a tab that
// shows a blocked site to the locked page inside this extension. It never
// opens a window or starts a browser, and it reads nothing but tab addresses.
"use strict";
// Allowed in private windows, the browser runs a second copy of this worker
// for them (the manifest's split mode: a private tab may only load the locked
// page of a copy running there). That copy connects a host of its own and
// sees, lists and redirects the private windows alone.

const HOST = "com.kelvo.app.browser_host";
const RECONNECT_DELAY_MS = 5000;
// A page can make its own address megabytes long: only this much of it is
// sent, marked "truncated" when cut. The user-info part is dropped first and
// the path and query are cut before the host, so a cut never hides the site.
const MAX_URL_CHARS = 8192;
// A host longer than MAX_URL_CHARS is still sent whole up to this length (the
// program takes addresses of up to 64 KiB); past it only its last labels,
// which name the site, are kept.
const MAX_HOST_URL_CHARS = 60 * 1024;
// Addresses that show another address's site: a page's source, and the
// objects and files a page makes (whose own address starts with its origin).
const WRAPPING_SCHEMES = ["view-source:", "blob:", "filesystem:"];
const MAX_WRAPPING = 3;
// A listing is sent in pages that stay well under the host's 1 MiB frame limit.
const PAGE_BUDGET_CHARS = 256 * 1024;
// Every kind of window, so that the browser's own windows (developer tools)
// count as this extension's: only windows it cannot see (a private window it
// may not run in, another profile's) leave it without the focus.
const ALL_WINDOW_TYPES = ["normal", "popup", "panel", "app", "devtools"];
// The kinds of window that hold tabs: the active tab is read from the one
// focused last (an app window's too), never from one behind it. Developer
// tools hold none: while they are in front, the window they came from is read.
const TAB_WINDOW_TYPES = ["normal", "popup", "panel", "app"];

const WINDOWS_DELAY_MS = 100;

let port = null;
let reconnectTimer = null;

function connect() {
  if (port) return;
  if (reconnectTimer !== null) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener((request) => {
    // The program saw a window minimised or restored (a restore without the
    // focus raises no event here): the list goes again, and is the only answer.
    if (request && request.op === "listWindows") {
      sendWindows();
      return;
    }
    answer(request).then((reply) => {
      if (port) port.postMessage(Object.assign({ id: request.id }, reply));
    });
  });
  port.onDisconnect.addListener(() => {
    port = null;
    // The host is missing or ended: try again later; an open port keeps this worker alive.
    if (reconnectTimer === null) reconnectTimer = setTimeout(connect, RECONNECT_DELAY_MS);
  });
  const hello = { op: "hello", version: chrome.runtime.getManifest().version };
  focusState().then((state) => {
    if (port) port.postMessage(Object.assign(hello, state));
    sendWindows();
  });
}

// Every window this extension sees, with what tells it apart on the desktop:
// the program matches the browser's windows on screen to this list, and a
// window nobody lists is one no Kelvo extension reads.
let windowsTimer = null;
function sendWindows() {
  if (windowsTimer !== null) return;  // one list for a burst of changes
  windowsTimer = setTimeout(async () => {
    windowsTimer = null;
    let windows = null;
    try {
      windows = await chrome.windows.getAll({ populate: true, windowTypes: ALL_WINDOW_TYPES });
    } catch (e) {
      windows = null;
    }
    if (!port || !windows) return;
    port.postMessage({
      op: "windows",
      windows: windows.map((w) => ({
        id: w.id, type: w.type, incognito: Boolean(w.incognito), state: w.state,
        left: w.left, top: w.top, width: w.width, height: w.height,
        tabs: Array.isArray(w.tabs) ? w.tabs.length : 0,
      })),
    });
  }, WINDOWS_DELAY_MS);
}

// Whether a window this extension sees has the browser's focus, and whether
// it may run in private windows: the program reads no window it cannot see.
async function focusState() {
  let focused = false;
  try {
    const window = await chrome.windows.getLastFocused({ windowTypes: ALL_WINDOW_TYPES });
    focused = Boolean(window && window.focused);
  } catch (e) {
    focused = false;  // no window
  }
  let incognito = false;
  try {
    incognito = await new Promise((resolve) => {
      chrome.extension.isAllowedIncognitoAccess((allowed) => resolve(Boolean(allowed)));
    });
  } catch (e) {
    incognito = false;
  }
  return { focused: focused, incognito: incognito };
}

function sendFocus() {
  focusState().then((state) => {
    if (port) port.postMessage(Object.assign({ op: "focus" }, state));
  });
}

// The locked page of this extension, with the blocked site as its only query value.
function lockedPage(target) {
  let site = null;
  try {
    site = new URL(target).searchParams.get("site");
  } catch (e) {
    site = null;
  }
  const page = chrome.runtime.getURL("locked.html");
  return site ? page + "?site=" + encodeURIComponent(site) : page;
}

async function lastFocusedWindow() {
  try {
    return await chrome.windows.getLastFocused({ windowTypes: TAB_WINDOW_TYPES });
  } catch (e) {
    return null;  // no window
  }
}

async function activeTab() {
  const window = await lastFocusedWindow();
  if (!window) return null;
  const tabs = await chrome.tabs.query({ active: true, windowId: window.id });
  return tabs.length > 0 ? tabs[0] : null;
}

// The address without its user-info part, also inside a wrapping scheme.
function withoutUserInfo(address, depth = 0) {
  let url = null;
  try {
    url = new URL(address);
  } catch (e) {
    return address;
  }
  if (WRAPPING_SCHEMES.includes(url.protocol)) {
    if (depth >= MAX_WRAPPING) return address;
    return url.protocol + withoutUserInfo(address.slice(url.protocol.length), depth + 1);
  }
  if (url.username === "" && url.password === "") return address;
  url.username = "";
  url.password = "";
  return url.href;
}

// Where the host (with its port) of an address starts and ends, looking
// through a wrapping scheme; null for an address without a host.
function hostRange(address) {
  let start = 0;
  for (let depth = 0; depth <= MAX_WRAPPING; ++depth) {
    const scheme = WRAPPING_SCHEMES.find((wrapping) => address.startsWith(wrapping, start));
    if (!scheme) break;
    start += scheme.length;
  }
  const scheme = /^[a-z][a-z0-9+.-]*:\/\//i.exec(address.slice(start, start + 64));
  if (!scheme) return null;
  const hostStart = start + scheme[0].length;
  const after = address.slice(hostStart).search(/[/?#\\]/);
  return { start: hostStart, end: after < 0 ? address.length : hostStart + after };
}

function bounded(address) {
  const url = withoutUserInfo(address);
  if (url.length <= MAX_URL_CHARS) return { url: url };
  const host = hostRange(url);
  if (!host || host.end <= MAX_URL_CHARS) return { url: url.slice(0, MAX_URL_CHARS), truncated: true };
  if (host.end <= MAX_HOST_URL_CHARS) return { url: url.slice(0, host.end), truncated: true };
  // Its last labels, from a label boundary: a blocked site is named by them.
  const tail = url.slice(host.end - (MAX_HOST_URL_CHARS - host.start), host.end);
  return { url: url.slice(0, host.start) + tail.slice(tail.indexOf(".") + 1), truncated: true };
}

// A host in the one form both sides compare: lower case, without the dots a
// fully qualified name may end with and without a leading "www.". Its labels
// are not checked: a host the browser opened ("a_b", "x-") is still on the
// site it lies below.
function comparableHost(host) {
  return host.toLowerCase().replace(/\.+$/, "").replace(/^(www\.)+/, "");
}

// The host of the site an address shows, looking through a wrapping scheme.
function hostOf(address) {
  try {
    let url = new URL(address);
    for (let depth = 0; WRAPPING_SCHEMES.includes(url.protocol); ++depth) {
      if (depth >= MAX_WRAPPING) return "";
      url = new URL(url.href.slice(url.protocol.length));
    }
    return comparableHost(url.hostname);
  } catch (e) {
    return "";
  }
}

// The blocked site the program found the tab on: the locked page's site value,
// else the host of the address the program read.
function blockedSite(expected, target) {
  let site = "";
  try {
    site = comparableHost(new URL(target).searchParams.get("site") || "");
  } catch (e) {
    site = "";
  }
  return site || hostOf(typeof expected === "string" ? expected : "");
}

// Redirects the tab only while it is still on the blocked site (that host or
// one under it). A page rewriting its own address stays on its site, so it
// cannot slip past by changing the address between the read and the redirect.
async function redirectIfStillBlocked(tab, expected, target) {
  const site = blockedSite(expected, target);
  if (!tab || typeof tab.url !== "string" || site === "") return { result: "skipped" };
  const host = hostOf(tab.url);
  if (host !== site && !host.endsWith("." + site)) return { result: "skipped" };
  await chrome.tabs.update(tab.id, { url: lockedPage(target) });
  return { result: "redirected" };
}

// One page of the listing, from `start` on; `next` where the following page starts.
function listingPage(tabs, start) {
  const page = [];
  let used = 0;
  let index = start;
  for (; index < tabs.length; ++index) {
    const tab = tabs[index];
    if (typeof tab.url !== "string" || tab.id === chrome.tabs.TAB_ID_NONE) continue;
    const entry = Object.assign({ windowId: tab.windowId, tabId: tab.id }, bounded(tab.url));
    const size = JSON.stringify(entry).length + 1;
    if (page.length > 0 && used + size > PAGE_BUDGET_CHARS) break;
    page.push(entry);
    used += size;
  }
  return index < tabs.length ? { ok: true, tabs: page, next: index } : { ok: true, tabs: page };
}

async function answer(request) {
  try {
    switch (request.op) {
      case "activeTab": {
        const [tab, state] = await Promise.all([activeTab(), focusState()]);
        const read = tab && typeof tab.url === "string" ? { url: bounded(tab.url).url } : { noWindow: true };
        return Object.assign({ ok: true }, read, state);
      }
      case "redirectActive":
        return Object.assign({ ok: true }, await redirectIfStillBlocked(await activeTab(), request.expected, request.target));
      case "listTabs": {
        const start = Number.isInteger(request.start) && request.start > 0 ? request.start : 0;
        return listingPage(await chrome.tabs.query({}), start);
      }
      case "redirectTab": {
        let tab = null;
        try {
          tab = await chrome.tabs.get(request.tabId);
        } catch (e) {
          tab = null;  // closed meanwhile
        }
        if (tab && tab.windowId !== request.windowId) tab = null;
        return Object.assign({ ok: true }, await redirectIfStillBlocked(tab, request.expected, request.target));
      }
      default:
        return { ok: false, error: "unknown operation" };
    }
  } catch (e) {
    return { ok: false, error: String(e && e.message ? e.message : e) };
  }
}

chrome.windows.onFocusChanged.addListener(sendFocus, { windowTypes: ALL_WINDOW_TYPES });
// A minimised window loses the focus: its state goes with the list sent then.
chrome.windows.onFocusChanged.addListener(sendWindows, { windowTypes: ALL_WINDOW_TYPES });
chrome.windows.onCreated.addListener(sendWindows, { windowTypes: ALL_WINDOW_TYPES });
chrome.windows.onRemoved.addListener(sendWindows, { windowTypes: ALL_WINDOW_TYPES });
chrome.windows.onBoundsChanged.addListener(sendWindows);
chrome.tabs.onCreated.addListener(sendWindows);
chrome.tabs.onRemoved.addListener(sendWindows);
chrome.tabs.onAttached.addListener(sendWindows);
chrome.tabs.onDetached.addListener(sendWindows);
chrome.runtime.onStartup.addListener(connect);
chrome.runtime.onInstalled.addListener(connect);
connect();
