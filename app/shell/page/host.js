// The window's built-in page: shows how the window was launched and the About facts, opens an
// install document on request, records every uncaught fault by kind, class and place, keeps the
// connection to the geometry core open, reconnecting when it ends, shows the 3-D mouse's status,
// and checks for and installs updates when asked.
"use strict";

const $ = (id) => document.getElementById(id);

function firstFrame(stack) {
  const match = /(\S+):(\d+):(\d+)/.exec(String(stack ?? ""));
  return match ? { source: match[1], line: Number(match[2]), column: Number(match[3]) } : null;
}

function recordFault(kind, error, source, line, column) {
  const name = error && error.constructor ? error.constructor.name : typeof error;
  const place = firstFrame(error && error.stack) ?? { source: source ?? "", line: line ?? 0, column: column ?? 0 };
  window.kelvo.invoke("record_window_fault", { kind, name, ...place }).catch(() => {});
}

window.addEventListener("error", (event) =>
  recordFault("error", event.error, event.filename, event.lineno, event.colno));
window.addEventListener("unhandledrejection", (event) => recordFault("rejection", event.reason));

function showFailure(error) {
  $("reader").hidden = true;
  $("failure").hidden = false;
  const readable = error && typeof error.message === "string" && typeof error.hint === "string";
  $("failure-message").textContent = readable ? error.message : "Kelvo could not do that.";
  $("failure-hint").textContent = readable ? error.hint : String(error);
}

async function openDocument(id) {
  try {
    const document_ = await window.kelvo.invoke("read_install_document", { id });
    $("failure").hidden = true;
    $("reader").hidden = false;
    $("reader-title").textContent = document_.title;
    $("reader-path").textContent = document_.path;
    $("reader-text").textContent = document_.text;
  } catch (error) {
    showFailure(error);
  }
}

async function showOptions() {
  const options = await window.kelvo.invoke("host_options");
  $("mode").textContent = options.safeMode ? "Safe mode" : "Normal";
  $("language").textContent = options.installerLanguage ?? "None recorded";
}

async function showAbout() {
  const facts = await window.kelvo.invoke("about_facts");
  const list = $("documents");
  list.replaceChildren();
  for (const entry of facts.documents) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.className = "document";
    button.textContent = entry.title;
    button.addEventListener("click", () => openDocument(entry.id));
    item.append(button);
    if (!entry.present) {
      const absent = document.createElement("span");
      absent.className = "absent";
      absent.textContent = `${entry.fileName} is not installed`;
      item.append(absent);
    }
    list.append(item);
  }
  $("copyright").textContent = facts.copyright ?? "";
  $("support").textContent = facts.support ? `Support: ${facts.support}` : "";
}

// The connection to the core: connect, ask what it offers, and reconnect after a failure or an
// end, waiting longer after each failure in a row.
const bus = { pending: new Map(), nextId: 1, retryMs: 500, meshes: window.kelvo.channel(() => {}) };

function showConnection(state, detail) {
  $("connection").textContent = state;
  $("connection-detail").textContent = detail ?? "";
}

function busCall(cmd, args = {}) {
  const id = `page-${bus.nextId++}`;
  return new Promise((resolve, reject) => {
    bus.pending.set(id, { resolve, reject });
    window.kelvo.invoke("bus_send", { request: { id, cmd, args } }).catch((error) => {
      bus.pending.delete(id);
      reject(error);
    });
  });
}

window.kelvo.listen("kelvo://bus-frame", (frame) => {
  const waiting = frame && typeof frame.id === "string" ? bus.pending.get(frame.id) : undefined;
  if (!waiting) return;
  bus.pending.delete(frame.id);
  if (frame.ok === true) waiting.resolve(frame.result);
  else waiting.reject(frame.error ?? frame);
});

window.kelvo.listen("kelvo://bus-closed", () => {
  for (const waiting of bus.pending.values()) waiting.reject({ message: "The core connection ended." });
  bus.pending.clear();
  showConnection("Reconnecting…");
  setTimeout(connectBus, bus.retryMs);
});

async function connectBus() {
  showConnection("Connecting…");
  try {
    await window.kelvo.invoke("bus_connect", { meshes: bus.meshes });
  } catch (error) {
    const readable = error && typeof error.message === "string";
    showConnection("Not connected", readable ? `${error.message} ${error.hint ?? ""}` : String(error));
    bus.retryMs = Math.min(bus.retryMs * 2, 30000);
    setTimeout(connectBus, bus.retryMs);
    return;
  }
  bus.retryMs = 500;
  showConnection("Connected");
  try {
    const listing = await busCall("query.commands", { limit: 200 });
    const count = Array.isArray(listing?.commands) ? listing.commands.length : 0;
    showConnection("Connected", `The geometry core offers ${count} command(s).`);
  } catch {
    // The end of the connection, when that is what happened, brings its own reconnection.
  }
}

const mouseStates = {
  searching: "No 6-DOF device connected",
  connected: "Reading the 6-DOF device",
  unreadable: "Found, but another program holds it",
};
const hex4 = (id) => id.toString(16).padStart(4, "0");

function showSpaceMouse(status) {
  const ids = typeof status.vendorId === "number" ? ` ${hex4(status.vendorId)}:${hex4(status.productId)}` : "";
  $("spacemouse").textContent = (mouseStates[status.state] ?? status.state) + ids;
}

// Update failures arrive as English sentences with ids; this page has no other language to show.
function showUpdateFailure(error) {
  const readable = error && typeof error.message === "string" && typeof error.hint === "string";
  $("update-state").textContent = readable ? error.message : String(error);
  $("update-notes").textContent = readable ? error.hint : "";
}

async function checkForUpdate() {
  $("update-check").disabled = true;
  $("update-install").hidden = true;
  $("update-state").textContent = "Checking…";
  $("update-notes").textContent = "";
  try {
    const status = await window.kelvo.invoke("check_for_update");
    if (status.available) {
      const date = status.available.date ? `, published ${status.available.date}` : "";
      $("update-state").textContent =
        `Kelvo ${status.available.version} is available${date}; this is ${status.currentVersion}.`;
      $("update-notes").textContent = status.available.notes ?? "";
      $("update-install").hidden = false;
    } else {
      $("update-state").textContent = `Kelvo ${status.currentVersion} is up to date.`;
    }
  } catch (error) {
    showUpdateFailure(error);
  } finally {
    $("update-check").disabled = false;
  }
}

// The window closes when the installer takes over; until then the installation shows as under
// way, so that it is not started twice.
async function installUpdate() {
  $("update-check").disabled = true;
  $("update-install").disabled = true;
  $("update-state").textContent = "Downloading and installing… Kelvo restarts when it is done.";
  try {
    await window.kelvo.invoke("install_update");
  } catch (error) {
    showUpdateFailure(error);
    $("update-check").disabled = false;
    $("update-install").disabled = false;
  }
}

$("update-check").addEventListener("click", checkForUpdate);
$("update-install").addEventListener("click", installUpdate);
window.kelvo.listen("spacemouse://status", showSpaceMouse);
window.kelvo.invoke("spacemouse_status").then(showSpaceMouse);

showOptions();
showAbout();
connectBus();
