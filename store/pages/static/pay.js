// Shared by the payment pages: payment methods as the client allows them, the
// demo payment call, dragging the frame by the page's head, and closing.
// Needs /static/page.js.
var DemoPay = (function () {
  var el = StorePage.el, price = StorePage.price;

  // The body's demo note and the foot with the error line, cancel and confirm.
  function frame(body) {
    var note = el('div', 'demo-note');
    note.appendChild(el('b', '', '演示支付'));
    note.appendChild(document.createTextNode('：这是演示商店，点击“确认支付”不会收取任何费用，订单会直接标记为已支付。'));
    body.appendChild(note);
    var foot = el('div', 'pay-foot');
    var error = el('div', 'error');
    error.id = 'error';
    error.setAttribute('role', 'alert');
    foot.appendChild(error);
    var cancel = el('button', 'cancel', '取消');
    cancel.id = 'cancel';
    foot.appendChild(cancel);
    var confirm = el('button', 'confirm', '确认支付');
    confirm.id = 'confirm';
    confirm.disabled = true;
    foot.appendChild(confirm);
    document.body.appendChild(foot);
  }

  // One "label: value" line of the summary box.
  function row(box, label, value, cls) {
    var r = el('div', cls || '');
    r.appendChild(el('span', '', label));
    r.appendChild(el('span', '', value));
    box.appendChild(r);
  }

  // The methods the client offers (WkeGlobal.AliPay / WechatPay), AliPay first.
  function drawMethods(box) {
    var methods = [];
    if (!window.WkeGlobal || WkeGlobal.AliPay !== false) methods.push(['alipay', '支', '支付宝']);
    if (!window.WkeGlobal || WkeGlobal.WechatPay !== false) methods.push(['wxpay', '微', '微信支付']);
    if (!methods.length) methods.push(['alipay', '支', '支付宝']);
    methods.forEach(function (m, i) {
      var label = el('label', m[0] + (i === 0 ? ' on' : ''));
      var input = el('input');
      input.type = 'radio';
      input.name = 'payby';
      input.value = m[0];
      input.checked = i === 0;
      input.onchange = function () {
        Array.prototype.forEach.call(box.children, function (l) { l.classList.remove('on'); });
        label.classList.add('on');
      };
      label.appendChild(input);
      label.appendChild(el('span', 'logo', m[1]));
      label.appendChild(el('span', '', m[2]));
      box.appendChild(label);
    });
  }

  function chosenMethod() {
    var checked = document.querySelector('input[name=payby]:checked');
    return checked ? checked.value : 'alipay';
  }

  // POST /game/v3/pay for the signed-in account; done(answer) or fail(text).
  function pay(fields, done, fail) {
    var openid = window.WkeGlobal ? WkeGlobal.Token : '';
    if (!openid) return fail('请先登录后再支付');
    var body = 'openid=' + encodeURIComponent(openid) + '&payby=' + encodeURIComponent(chosenMethod());
    Object.keys(fields).forEach(function (k) {
      body += '&' + k + '=' + encodeURIComponent(fields[k]);
    });
    var xhr = new XMLHttpRequest();
    xhr.open('POST', '/game/v3/pay');
    xhr.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
    xhr.onload = function () {
      var answer = {};
      try { answer = JSON.parse(xhr.responseText); } catch (e) {}
      if (answer.code === 200) done(answer);
      else fail(answer.message || '支付失败，请稍后再试');
    };
    xhr.onerror = function () { fail('网络错误，请检查网络后重试'); };
    xhr.send(body);
  }

  // Drags the frame by `handle` through `mover` (an object with DragMove).
  function dragBy(handle, mover) {
    if (!mover) return;
    var last = null;
    handle.addEventListener('mousedown', function (ev) { last = [ev.screenX, ev.screenY]; });
    document.addEventListener('mousemove', function (ev) {
      if (!last || !(ev.buttons & 1)) { last = null; return; }
      var dx = ev.screenX - last[0], dy = ev.screenY - last[1];
      if (dx || dy) mover.DragMove({x: dx, y: dy});
      last = [ev.screenX - dx, ev.screenY - dy];
    });
    document.addEventListener('mouseup', function () { last = null; });
  }

  // Wires the foot: confirm runs `start`, cancel closes with 0.
  function wire(start) {
    var confirm = document.getElementById('confirm');
    var error = document.getElementById('error');
    confirm.onclick = function () {
      error.textContent = '';
      confirm.disabled = true;
      start(function (text) {
        error.textContent = text;
        confirm.disabled = false;
      }, function () {
        error.className = 'ok';
        error.textContent = '支付成功（演示支付，未收取任何费用）';
      });
    };
    document.getElementById('cancel').onclick = function () {
      if (window.WkeGlobal) WkeGlobal.CloseFrame({status: 2});  // this frame, result 0
      else history.back();
    };
  }

  return {el: el, price: price, frame: frame, row: row, drawMethods: drawMethods, pay: pay, dragBy: dragBy, wire: wire};
})();
