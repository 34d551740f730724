// The window's built-in page: shows how the window was launched and the About facts, opens an
// install document on request, and records every uncaught fault by kind, class and place.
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

showOptions();
showAbout();
