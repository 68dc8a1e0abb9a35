#!/usr/bin/env bash
# nginx for the tests of the Windows build, which run under Wine and cannot start a host
# program themselves: started before them on 127.0.0.1 and a free port, serving one folder,
# with everything it writes under <build>/nginx-wine. The address goes to <build>/nginx-wine/url.
# Usage: nginx-fixture.sh start <build folder> <root folder> | stop <build folder>
set -euo pipefail

action=${1:-}
build=${2:-}
if [[ -z $action || -z $build ]]; then
    echo "usage: $0 start <build> <root> | stop <build>" >&2
    exit 2
fi
prefix="$build/nginx-wine"

stop() {
    if [[ -f $prefix/nginx.pid ]]; then
        kill "$(cat "$prefix/nginx.pid")" 2>/dev/null || true
        for _ in $(seq 50); do
            [[ -f $prefix/nginx.pid ]] || break
            sleep 0.1
        done
    fi
    rm -rf "$prefix"
}

case $action in
start)
    root=$(realpath "${3:?root folder}")
    stop
    mkdir -p "$prefix/tmp"
    # What the sample catalogue names but is a program of this build is made here, never kept in
    # the sources; the server looks for a file there when the mirror lacks it.
    made="$prefix/made"
    mkdir -p "$made/files"
    if [[ -f $build/tests/fakesetup.exe ]]; then
        (cd "$build/tests" && zip -qX "$made/files/lan225.zip" fakesetup.exe)
    fi
    # A port nobody answers on; nginx refusing it (taken meanwhile) is caught below.
    port=0
    for _ in $(seq 50); do
        candidate=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            port=$candidate
            break
        fi
    done
    cat >"$prefix/nginx.conf" <<CONF
daemon on;
master_process off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  types { text/xml xml; application/zip zip; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $root;
    location / { try_files \$uri @made; }
    location @made { root $made; }
    # The same files throttled, for tests that must catch a download while it runs.
    location /slow/ { limit_rate 48k; rewrite ^/slow(/.*)\$ \$1 break; root $made; }
  }
}
CONF
    nginx -p "$prefix" -c "$prefix/nginx.conf"
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "http://127.0.0.1:$port" >"$prefix/url"
            exit 0
        fi
        sleep 0.05
    done
    echo "nginx did not start on port $port" >&2
    cat "$prefix/error.log" >&2 || true
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
