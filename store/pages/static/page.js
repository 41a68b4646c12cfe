// Small helpers the store's pages share.
var StorePage = {
  // A new element with a class and a text.
  el: function (tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  },
  price: function (v) { return '¥' + Number(v).toFixed(2); }
};
