// The player page's script: drives the provider's own player and speaks the client's
// window messages. It takes messages only from the frame's parent and only from a client
// origin the service named, and posts only to that origin.
/* global window, document, location, YT, SC */
(function () {
  'use strict';

  var config = JSON.parse(document.getElementById('embed-config').textContent);
  var idRule = new RegExp(config.idPattern);
  var allowed = config.parentOrigins.concat([location.origin]);
  var framed = window.parent !== window;
  var parentOrigin = null;

  var STATE_EVERY_MS = 250;
  // A play that has not started this long after it was asked for was refused by the browser.
  var GESTURE_WAIT_MS = 4000;

  // ---- talking to the client ----

  function known(origin) {
    return allowed.indexOf(origin) >= 0;
  }

  function send(message) {
    if (!framed) return;
    message.jabberden = 1;
    if (parentOrigin !== null) {
      window.parent.postMessage(message, parentOrigin);
      return;
    }
    // Until the parent has spoken its origin may be unknown here; a message posted to an
    // origin reaches the parent only when that is its origin, so nobody else hears it.
    for (var i = 0; i < allowed.length; i++) window.parent.postMessage(message, allowed[i]);
  }

  var ancestors = location.ancestorOrigins;
  // Chromium tells who frames the page; otherwise (or when it hides it) the parent's first
  // message from a client origin does.
  if (framed && ancestors && ancestors.length > 0 && known(ancestors[0]))
    parentOrigin = ancestors[0];

  var isNumber = function (v) {
    return typeof v === 'number' && isFinite(v);
  };

  /** A client message, or null for anything else. */
  function read(data) {
    if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
    var tag = 'jabberden' in data ? data.jabberden : data.pellow;
    if (tag !== 1) return null;
    switch (data.type) {
      case 'load':
        if (typeof data.id !== 'string' || data.id.length < 1 || data.id.length > 64) return null;
        if (!isNumber(data.startMs) || data.startMs < 0 || typeof data.play !== 'boolean')
          return null;
        return { type: 'load', id: data.id, startMs: data.startMs, play: data.play };
      case 'play':
      case 'pause':
        return { type: data.type };
      case 'seek':
        return isNumber(data.positionMs) && data.positionMs >= 0
          ? { type: 'seek', positionMs: data.positionMs }
          : null;
      case 'rate':
        return isNumber(data.rate) && data.rate >= 0.5 && data.rate <= 2
          ? { type: 'rate', rate: data.rate }
          : null;
      case 'volume':
        return isNumber(data.volume) &&
          data.volume >= 0 &&
          data.volume <= 1 &&
          typeof data.muted === 'boolean'
          ? { type: 'volume', volume: data.volume, muted: data.muted }
          : null;
      default:
        return null;
    }
  }

  // ---- the page's own record of what plays ----

  var current = null; // the id being played
  var timer = null;
  var gestureTimer = null;

  function report() {
    if (current === null) return;
    var s = adapter.snapshot();
    send({
      type: 'state',
      id: current,
      status: s.status,
      positionMs: Math.max(0, Math.round(s.positionMs)),
      durationMs: s.durationMs !== null && s.durationMs > 0 ? Math.round(s.durationMs) : null,
      rate: s.rate > 0 ? s.rate : 1,
      preview: s.preview,
      at: s.at,
    });
    var moving = s.status === 'playing' || s.status === 'buffering' || s.status === 'advert';
    if (moving && timer === null) timer = setInterval(report, STATE_EVERY_MS);
    if (!moving && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
    if (s.status === 'playing' || s.status === 'advert' || s.status === 'ended') clearGesture();
    // Playing again after a failure (a click in the player): a later failure is news.
    if (s.status === 'playing') failed = null;
  }

  var failed = null; // the id whose failure was told; once per load is enough

  function fail(code) {
    clearGesture();
    if (current === null || failed === current) return;
    failed = current;
    send({ type: 'error', id: current, code: code });
  }

  function clearGesture() {
    if (gestureTimer !== null) clearTimeout(gestureTimer);
    gestureTimer = null;
  }

  function watchGesture() {
    // Asked again while waiting (the client retries every second): the first ask counts.
    if (gestureTimer !== null) return;
    gestureTimer = setTimeout(function () {
      gestureTimer = null;
      var status = adapter.snapshot().status;
      if (status === 'paused' || status === 'idle') fail('needs_gesture');
    }, GESTURE_WAIT_MS);
  }

  function loadScript(url, onLoad, onError) {
    var s = document.createElement('script');
    s.src = url;
    s.async = true;
    s.onload = onLoad;
    s.onerror = onError;
    document.head.appendChild(s);
  }

  // ---- YouTube: the IFrame Player API ----

  function youtube() {
    var YT_STATE = { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 };
    var player = null;
    var apiReady = false;
    var apiFailed = false;
    var playerReady = false;
    var pending = null; // a load waiting for the player
    var volume = null;
    var rate = 1;
    var cuedAt = null; // the start of a cued item, which the player reports as 0
    var loading = false;

    function status() {
      if (!playerReady) return 'loading';
      var st = player.getPlayerState();
      if (st === YT_STATE.PLAYING) return 'playing';
      if (st === YT_STATE.PAUSED || st === YT_STATE.CUED) return 'paused';
      if (st === YT_STATE.BUFFERING) return 'buffering';
      if (st === YT_STATE.ENDED) return 'ended';
      return loading ? 'loading' : 'paused';
    }

    function applySettings() {
      if (volume !== null) {
        player.setVolume(Math.round(volume.volume * 100));
        if (volume.muted) player.mute();
        else player.unMute();
      }
      if (rate !== 1) player.setPlaybackRate(rate);
    }

    function start(item) {
      cuedAt = item.startMs;
      loading = true;
      var args = { videoId: item.id, startSeconds: item.startMs / 1000 };
      if (item.play) {
        player.loadVideoById(args);
        watchGesture();
      } else player.cueVideoById(args);
    }

    function create() {
      player = new YT.Player('player', {
        host: config.frameOrigin,
        width: '100%',
        height: '100%',
        playerVars: {
          autoplay: 0,
          controls: 1,
          playsinline: 1,
          rel: 0,
          enablejsapi: 1,
          origin: location.origin,
        },
        events: {
          onReady: function () {
            playerReady = true;
            applySettings();
            var next = pending;
            pending = null;
            if (next !== null && next.id === current) start(next);
          },
          onStateChange: function (e) {
            if (e.data === YT_STATE.CUED) loading = false;
            if (
              e.data === YT_STATE.PLAYING ||
              e.data === YT_STATE.PAUSED ||
              e.data === YT_STATE.ENDED
            ) {
              loading = false;
              cuedAt = null;
            }
            report();
          },
          onPlaybackRateChange: report,
          onError: function (e) {
            var code = e.data;
            fail(
              code === 2
                ? 'invalid'
                : code === 100
                  ? 'unavailable'
                  : code === 101 || code === 150
                    ? 'not_embeddable'
                    : 'unknown',
            );
          },
          onAutoplayBlocked: function () {
            fail('needs_gesture');
          },
        },
      });
    }

    window.onYouTubeIframeAPIReady = function () {
      apiReady = true;
      if (pending !== null) create();
    };
    loadScript(config.scriptUrl, null, function () {
      apiFailed = true;
      if (pending !== null) fail('network');
    });

    return {
      load: function (item) {
        if (apiFailed) return fail('network');
        pending = item;
        if (!apiReady) return;
        if (player === null) return create();
        if (!playerReady) return;
        pending = null;
        start(item);
      },
      play: function () {
        if (pending !== null) {
          pending.play = true;
          return;
        }
        if (!playerReady) return;
        player.playVideo();
        watchGesture();
      },
      pause: function () {
        clearGesture();
        if (pending !== null) pending.play = false;
        else if (playerReady) player.pauseVideo();
      },
      seek: function (ms) {
        if (pending !== null) {
          pending.startMs = ms;
          return;
        }
        if (!playerReady) return;
        if (player.getPlayerState() === YT_STATE.CUED && cuedAt !== null) {
          // Seeking a cued video would start it; cue it again at the new place instead.
          cuedAt = ms;
          player.cueVideoById({ videoId: current, startSeconds: ms / 1000 });
        } else player.seekTo(ms / 1000, true);
        report();
      },
      rate: function (r) {
        rate = r;
        if (playerReady) player.setPlaybackRate(r);
      },
      volume: function (v) {
        volume = v;
        if (playerReady) applySettings();
      },
      snapshot: function () {
        var at = Date.now();
        if (!playerReady)
          return {
            status: 'loading',
            positionMs: pending ? pending.startMs : 0,
            durationMs: null,
            rate: rate,
            preview: false,
            at: at,
          };
        var st = status();
        var position =
          cuedAt !== null && (st === 'paused' || st === 'loading')
            ? cuedAt
            : player.getCurrentTime() * 1000;
        var duration = player.getDuration() * 1000;
        return {
          status: st,
          positionMs: position,
          durationMs: duration > 0 ? duration : null,
          rate: player.getPlaybackRate() || 1,
          preview: false,
          at: at,
        };
      },
    };
  }

  // ---- SoundCloud: the Widget API ----

  function soundcloud() {
    var widget = null;
    var frame = null;
    var apiReady = false;
    var apiFailed = false;
    var pending = null;
    var volume = null;
    var state = fresh();

    function fresh() {
      return {
        loaded: false,
        playing: false,
        ended: false,
        positionMs: 0,
        at: Date.now(),
        durationMs: null,
        preview: false,
        wantsPlay: false,
      };
    }

    function trackUrl(id) {
      return config.trackBase + id;
    }

    function applyVolume() {
      if (volume !== null) widget.setVolume(volume.muted ? 0 : Math.round(volume.volume * 100));
    }

    function at(ms) {
      state.positionMs = ms;
      state.at = Date.now();
    }

    function onReady(item) {
      return function () {
        if (item.id !== current) return;
        applyVolume();
        widget.getDuration(function (d) {
          if (item.id !== current) return;
          state.durationMs = d > 0 ? d : null;
          widget.getCurrentSound(function (sound) {
            if (item.id !== current) return;
            // A track the listener may not hear whole plays only its snippet.
            state.preview = !!(sound && sound.policy === 'SNIP');
            if (item.startMs > 0) widget.seekTo(item.startMs);
            at(item.startMs);
            state.loaded = true;
            if (state.wantsPlay) {
              widget.play();
              watchGesture();
            }
            report();
          });
        });
      };
    }

    function bindEvents() {
      var E = SC.Widget.Events;
      widget.bind(E.PLAY, function () {
        state.playing = true;
        state.ended = false;
        report();
      });
      widget.bind(E.PAUSE, function (e) {
        state.playing = false;
        if (e && isNumber(e.currentPosition)) at(e.currentPosition);
        report();
      });
      widget.bind(E.FINISH, function () {
        state.playing = false;
        state.ended = true;
        if (state.durationMs !== null) at(state.durationMs);
        report();
      });
      widget.bind(E.PLAY_PROGRESS, function (e) {
        if (e && isNumber(e.currentPosition)) at(e.currentPosition);
      });
      widget.bind(E.SEEK, function (e) {
        if (e && isNumber(e.currentPosition)) at(e.currentPosition);
        report();
      });
      widget.bind(E.ERROR, function () {
        fail(state.loaded ? 'network' : 'unavailable');
      });
    }

    function start(item) {
      state = fresh();
      state.wantsPlay = item.play;
      report();
      if (widget === null) {
        frame = document.createElement('iframe');
        frame.id = 'player';
        frame.title = config.title;
        frame.allow = 'autoplay; encrypted-media';
        frame.src =
          config.frameOrigin +
          '/player/?url=' +
          encodeURIComponent(trackUrl(item.id)) +
          '&auto_play=false&show_comments=false&visual=true';
        var holder = document.getElementById('player');
        holder.parentNode.replaceChild(frame, holder);
        widget = SC.Widget(frame);
        bindEvents();
        widget.bind(SC.Widget.Events.READY, onReady(item));
        return;
      }
      widget.load(trackUrl(item.id), {
        auto_play: false,
        show_comments: false,
        visual: true,
        callback: onReady(item),
      });
    }

    loadScript(
      config.scriptUrl,
      function () {
        apiReady = true;
        var next = pending;
        pending = null;
        if (next !== null && next.id === current) start(next);
      },
      function () {
        apiFailed = true;
        if (pending !== null) fail('network');
      },
    );

    return {
      load: function (item) {
        if (apiFailed) return fail('network');
        if (!apiReady) {
          pending = item;
          return;
        }
        start(item);
      },
      play: function () {
        if (pending !== null) pending.play = true;
        state.wantsPlay = true;
        if (!state.loaded) return;
        widget.play();
        watchGesture();
      },
      pause: function () {
        clearGesture();
        if (pending !== null) pending.play = false;
        state.wantsPlay = false;
        if (state.loaded) widget.pause();
      },
      seek: function (ms) {
        if (pending !== null) pending.startMs = ms;
        if (!state.loaded) return;
        state.ended = false;
        widget.seekTo(ms);
        at(ms);
        report();
      },
      rate: function () {
        // The widget plays at its own speed only.
      },
      volume: function (v) {
        volume = v;
        if (widget !== null) applyVolume();
      },
      snapshot: function () {
        var status = !state.loaded
          ? 'loading'
          : state.ended
            ? 'ended'
            : state.playing
              ? 'playing'
              : 'paused';
        var position = state.positionMs;
        if (status === 'playing') {
          // Between progress events the position moves on from the last one.
          var now = Date.now();
          position += now - state.at;
          if (state.durationMs !== null) position = Math.min(position, state.durationMs);
          return {
            status: status,
            positionMs: position,
            durationMs: state.durationMs,
            rate: 1,
            preview: state.preview,
            at: now,
          };
        }
        return {
          status: status,
          positionMs: position,
          durationMs: state.durationMs,
          rate: 1,
          preview: state.preview,
          at: state.at,
        };
      },
    };
  }

  var adapter = config.provider === 'youtube' ? youtube() : soundcloud();

  function handle(m) {
    switch (m.type) {
      case 'load':
        clearGesture();
        current = m.id;
        failed = null;
        if (!idRule.test(m.id)) return fail('invalid');
        send({
          type: 'state',
          id: m.id,
          status: 'loading',
          positionMs: Math.round(m.startMs),
          durationMs: null,
          rate: 1,
          preview: false,
          at: Date.now(),
        });
        adapter.load({ id: m.id, startMs: Math.round(m.startMs), play: m.play });
        return;
      case 'play':
        if (current !== null) adapter.play();
        return;
      case 'pause':
        if (current !== null) adapter.pause();
        return;
      case 'seek':
        if (current !== null) adapter.seek(Math.round(m.positionMs));
        return;
      case 'rate':
        adapter.rate(m.rate);
        return;
      case 'volume':
        adapter.volume({ volume: m.volume, muted: m.muted });
        return;
    }
  }

  window.addEventListener('message', function (event) {
    // Only our parent, only from a client origin, and once known only from that one.
    if (!framed || event.source !== window.parent) return;
    if (!known(event.origin)) return;
    if (parentOrigin !== null && event.origin !== parentOrigin) return;
    var m = read(event.data);
    if (m === null) return;
    parentOrigin = event.origin;
    handle(m);
  });

  send({ type: 'ready', provider: config.provider });
  // An address that names an item shows it at once (cued, not playing); a client's load
  // replaces it.
  if (config.initialId !== null) {
    current = config.initialId;
    adapter.load({ id: config.initialId, startMs: 0, play: false });
  }
})();
