// Kelvo's browser extension: answers the running Kelvo program, through its
// native-messaging host, with the tabs of this browser, and sends a tab that
// shows a blocked site to the locked page inside this extension. It never
// opens a window or starts a browser, and it reads nothing but tab addresses.
"use strict";

const HOST = "com.kelvo.app.browser_host";
const RECONNECT_DELAY_MS = 5000;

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
    answer(request).then((reply) => {
      if (port) port.postMessage(Object.assign({ id: request.id }, reply));
    });
  });
  port.onDisconnect.addListener(() => {
    port = null;
    // The host is missing or ended: try again later; an open port keeps this worker alive.
    if (reconnectTimer === null) reconnectTimer = setTimeout(connect, RECONNECT_DELAY_MS);
  });
  port.postMessage({ op: "hello", version: chrome.runtime.getManifest().version });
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
    return await chrome.windows.getLastFocused({ windowTypes: ["normal", "popup"] });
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

// Redirects the tab only while it still shows the expected address.
async function redirectIfUnchanged(tab, expected, target) {
  if (!tab || tab.url !== expected) return { result: "skipped" };
  await chrome.tabs.update(tab.id, { url: lockedPage(target) });
  return { result: "redirected" };
}

async function answer(request) {
  try {
    switch (request.op) {
      case "activeTab": {
        const tab = await activeTab();
        return tab && typeof tab.url === "string" ? { ok: true, url: tab.url } : { ok: true, noWindow: true };
      }
      case "redirectActive":
        return Object.assign({ ok: true }, await redirectIfUnchanged(await activeTab(), request.expected, request.target));
      case "listTabs": {
        const tabs = await chrome.tabs.query({});
        return {
          ok: true,
          tabs: tabs
            .filter((tab) => typeof tab.url === "string" && tab.id !== chrome.tabs.TAB_ID_NONE)
            .map((tab) => ({ windowId: tab.windowId, tabId: tab.id, url: tab.url })),
        };
      }
      case "redirectTab": {
        let tab = null;
        try {
          tab = await chrome.tabs.get(request.tabId);
        } catch (e) {
          tab = null;  // closed meanwhile
        }
        if (tab && tab.windowId !== request.windowId) tab = null;
        return Object.assign({ ok: true }, await redirectIfUnchanged(tab, request.expected, request.target));
      }
      default:
        return { ok: false, error: "unknown operation" };
    }
  } catch (e) {
    return { ok: false, error: String(e && e.message ? e.message : e) };
  }
}

chrome.runtime.onStartup.addListener(connect);
chrome.runtime.onInstalled.addListener(connect);
connect();
