#include "korvel_app/xboard/html/tutorial_reader_bridge.h"

#include <iterator>

namespace korvel::xboard::html {

namespace {

// Written for the web view, not for us: every listener sits on the document in the capture phase,
// so the article's own markup cannot get in first, and the toast and the preview live in closed
// shadow trees that the article's styles cannot reach.
constexpr char16_t kBridge[] =
    uR"js((function () {
  'use strict';
  var doc = document;
  var HOST_WAIT_MS = 2000;
  var TOAST_MS = 1800;
  var TOP = '2147483647';

  function hostInterface() {
    var host = window.korvelReader;
    return host && typeof host.callHandler === 'function' ? host : null;
  }

  function waitForHost() {
    if (hostInterface()) return Promise.resolve();
    return new Promise(function (resolve) {
      var timer = 0;
      function done() {
        window.removeEventListener('korvelReaderReady', done);
        clearTimeout(timer);
        resolve();
      }
      timer = setTimeout(done, HOST_WAIT_MS);
      window.addEventListener('korvelReaderReady', done);
    });
  }

  function hostCall(name, value) {
    return waitForHost().then(function () {
      var host = hostInterface();
      if (!host) return false;
      return host.callHandler(name, value);
    }).then(function (answer) {
      return answer;
    }, function () {
      return false;
    });
  }

  function pin(element, styles) {
    for (var name in styles) element.style.setProperty(name, styles[name], 'important');
  }

  function overlayHost(styles) {
    var host = doc.createElement('div');
    pin(host, styles);
    return host;
  }

  var toastHost = null;
  var toastTimer = 0;

  function removeToast() {
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = 0;
    if (toastHost) toastHost.remove();
    toastHost = null;
  }

  function toast(message) {
    removeToast();
    var host = overlayHost({
      'position': 'fixed', 'left': '0', 'right': '0', 'bottom': '24px', 'display': 'flex',
      'justify-content': 'center', 'z-index': TOP, 'pointer-events': 'none', 'margin': '0', 'padding': '0'
    });
    var root = host.attachShadow({ mode: 'closed' });
    var box = doc.createElement('div');
    box.setAttribute('role', 'status');
    box.textContent = message;
    pin(box, {
      'background': '#323232', 'color': '#ffffff', 'border-radius': '8px', 'padding': '10px 18px',
      'font': '14px system-ui, -apple-system, "Segoe UI", sans-serif',
      'box-shadow': '0 4px 16px rgba(0, 0, 0, 0.24)', 'max-width': '80vw'
    });
    root.appendChild(box);
    doc.documentElement.appendChild(host);
    toastHost = host;
    toastTimer = setTimeout(removeToast, TOAST_MS);
  }

  function openLink(address) {
    return hostCall('tutorialLink', address).then(function (opened) {
      if (opened !== true) toast('无法打开链接');
    });
  }

  function copyFrom(element) {
    if (element.dataset.xbBusy === '1') return;
    element.dataset.xbBusy = '1';
    hostCall('tutorialCopy', element.getAttribute('data-xb-copy')).then(function (copied) {
      toast(copied === true ? '已复制' : '复制失败');
    }).then(function () {
      delete element.dataset.xbBusy;
    });
  }

  function scrollToAnchor(fragment) {
    var id = fragment;
    try {
      id = decodeURIComponent(fragment);
    } catch (error) {
      id = fragment;
    }
    var target = id ? (doc.getElementById(id) || doc.getElementsByName(id)[0]) : null;
    if (target) {
      target.scrollIntoView({ behavior: 'smooth', block: 'start' });
    } else if (!id) {
      window.scrollTo({ top: 0, behavior: 'smooth' });
    }
  }

  var preview = null;

  function closePreview() {
    if (!preview) return;
    var closing = preview;
    preview = null;
    closing.host.remove();
    if (closing.before && typeof closing.before.focus === 'function') closing.before.focus();
  }

  function openPreview(address) {
    closePreview();
    var before = doc.activeElement;
    var host = overlayHost({
      'position': 'fixed', 'left': '0', 'top': '0', 'right': '0', 'bottom': '0', 'z-index': TOP,
      'display': 'block', 'margin': '0', 'padding': '0'
    });
    var root = host.attachShadow({ mode: 'closed' });
    var sheet = doc.createElement('style');
    sheet.textContent =
      '.backdrop{position:fixed;inset:0;background:rgba(0,0,0,0.94);display:flex;flex-direction:column}' +
      '.bar{flex:none;height:56px;display:flex;align-items:center;justify-content:flex-end;gap:8px;padding:0 12px}' +
      'button{min-width:44px;height:36px;padding:0 12px;border:0;border-radius:8px;cursor:pointer;' +
      'background:rgba(255,255,255,0.16);color:#ffffff;font:15px system-ui,-apple-system,"Segoe UI",sans-serif}' +
      '.stage{flex:1;min-height:0;overflow:auto;display:flex;align-items:center;justify-content:center}' +
      '.stage.zoomed{align-items:flex-start;justify-content:flex-start}' +
      'img{display:block;max-width:100%;max-height:100%;object-fit:contain;flex:none}' +
      '.stage.zoomed img{max-width:none;max-height:none}';
    var backdrop = doc.createElement('div');
    backdrop.className = 'backdrop';
    var bar = doc.createElement('div');
    bar.className = 'bar';
    function toolButton(text, label) {
      var button = doc.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.setAttribute('aria-label', label);
      bar.appendChild(button);
      return button;
    }
    var zoomOut = toolButton('−', '缩小图片');
    var zoomIn = toolButton('＋', '放大图片');
    var close = toolButton('关闭', '关闭图片预览');
    var stage = doc.createElement('div');
    stage.className = 'stage';
    var image = doc.createElement('img');
    image.alt = '教程图片预览';
    image.src = address;
    stage.appendChild(image);
    backdrop.appendChild(bar);
    backdrop.appendChild(stage);
    root.appendChild(sheet);
    root.appendChild(backdrop);

    var scale = 1;
    var fittedWidth = 0;
    function loaded() {
      return image.complete && image.naturalWidth > 0;
    }
    function show(next) {
      if (!loaded()) return;
      if (!fittedWidth) fittedWidth = image.getBoundingClientRect().width;
      scale = Math.min(8, Math.max(0.5, next));
      image.style.width = (fittedWidth * scale) + 'px';
      image.style.height = 'auto';
      stage.classList.toggle('zoomed', scale > 1);
    }
    zoomIn.addEventListener('click', function () { show(scale * 1.5); });
    zoomOut.addEventListener('click', function () { show(scale / 1.5); });
    close.addEventListener('click', closePreview);
    image.addEventListener('dblclick', function () { show(scale > 1 ? 1 : scale * 2); });
    stage.addEventListener('click', function (event) {
      if (event.target === stage) closePreview();
    });

    doc.documentElement.appendChild(host);
    preview = { host: host, before: before };
    close.focus();
  }

  function stop(event) {
    event.preventDefault();
    event.stopPropagation();
  }

  doc.addEventListener('keydown', function (event) {
    if (preview && (event.key === 'Escape' || event.key === 'Esc')) {
      stop(event);
      closePreview();
    }
  }, true);

  doc.addEventListener('submit', stop, true);

  doc.addEventListener('click', function (event) {
    var start = event.target;
    if (start && start.nodeType !== 1) start = start.parentElement;
    if (!start || typeof start.closest !== 'function') return;
    var copy = start.closest('[data-xb-copy]');
    if (copy) {
      stop(event);
      copyFrom(copy);
      return;
    }
    var jump = start.closest('[data-xb-jump]');
    if (jump) {
      stop(event);
      openLink(jump.getAttribute('data-xb-jump'));
      return;
    }
    var link = start.closest('a[href], area[href]');
    if (link) {
      stop(event);
      var href = link.getAttribute('href');
      if (href.charAt(0) === '#' && href.charAt(1) !== '/') {
        scrollToAnchor(href.slice(1));
      } else if (href) {
        openLink(href);
      }
      return;
    }
    var picture = start.closest('img');
    if (picture) {
      var address = picture.currentSrc || picture.getAttribute('src') || '';
      var selected = window.getSelection ? String(window.getSelection()) : '';
      if (address && !selected) {
        stop(event);
        openPreview(address);
      }
    }
  }, true);

  console.info('__xb_tutorial_ready__');
})();
)js";

}  // namespace

const QString& tutorialReaderBridgeScript() {
  static const QString script = QString::fromUtf16(kBridge, qsizetype(std::size(kBridge) - 1));
  return script;
}

}  // namespace korvel::xboard::html
