// SPDX-License-Identifier: MIT
// The strip of page thumbnails: one placeholder per page at once, each drawn only when it
// scrolls into view, by a reader worker of its own, a few at a time, so that a container of
// a thousand pages opens at once and the current page never waits for them.

const THUMBNAIL_SIZE = 120;
const AT_ONCE = 2;

export class Thumbnails {
  constructor(strip, reader, onChoose) {
    this.strip = strip;
    this.reader = reader;
    this.onChoose = onChoose;
    this.wanted = new Set();
    this.running = 0;
    this.observer = new IntersectionObserver((entries) => this.seen(entries),
                                             { root: strip, rootMargin: "200px" });
  }

  show(pageCount) {
    this.observer.disconnect();
    this.wanted.clear();
    this.strip.replaceChildren();
    for (let page = 1; page <= pageCount; ++page) {
      const item = document.createElement("button");
      item.className = "thumbnail";
      item.dataset.page = String(page);
      item.title = `page ${page}`;
      item.append(Object.assign(document.createElement("span"), { textContent: String(page) }));
      item.addEventListener("click", () => this.onChoose(page));
      this.strip.append(item);
      this.observer.observe(item);
    }
  }

  mark(page) {
    for (const item of this.strip.children) {
      const current = Number(item.dataset.page) === page;
      item.classList.toggle("current", current);
      if (current) item.scrollIntoView({ block: "nearest" });
    }
  }

  seen(entries) {
    for (const { target, isIntersecting } of entries) {
      if (target.dataset.drawn) continue;
      if (isIntersecting) this.wanted.add(target);
      else this.wanted.delete(target);
    }
    this.drawNext();
  }

  drawNext() {
    while (this.running < AT_ONCE && this.wanted.size > 0) {
      const [item] = this.wanted;
      this.wanted.delete(item);
      item.dataset.drawn = "pending";
      this.running += 1;
      this.reader.request({ op: "thumbnail", page: Number(item.dataset.page),
                            size: THUMBNAIL_SIZE })
        .then(({ bitmap }) => this.draw(item, bitmap))
        .catch((error) => { item.classList.add("refused"); item.title = error.message; })
        .finally(() => { item.dataset.drawn = "yes"; this.running -= 1; this.drawNext(); });
    }
  }

  draw(item, bitmap) {
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("2d").drawImage(bitmap, 0, 0);
    bitmap.close();
    item.prepend(canvas);
  }
}
