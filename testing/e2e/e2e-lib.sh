# Harness of the end-to-end roads (sourced, not run): a private X server, the
# program folder installed in a demo install of the road's own, windows
# waited for by name, keys typed as a cashier types them, pictures of the
# screen and the checks from outside (database rows, files).
#
# Nothing here waits a fixed time for the program: every wait polls for a
# window, a file or a database row, up to a generous limit, and fails with
# what it saw. Every process started here is ended by `e2e_encerra`, which the
# EXIT trap runs also on failure.

E2E_ESPERA=${E2E_ESPERA:-240} # seconds a window, file or row may take
E2E_PIDS=()                   # processes (group leaders) started here
E2E_XVFB_PID=

# ---- Report -------------------------------------------------------------------

e2e_hora() { date -u +%H:%M:%S; }

# passo TEXTO: starts a timed step; the previous one is closed and its time
# written to the step list.
E2E_PASSO=
E2E_PASSO_INICIO=0
passo() {
  e2e_fecha_passo
  E2E_PASSO=$1
  E2E_PASSO_INICIO=$(date +%s.%N)
  echo "[$(e2e_hora)] >>> $1"
}
e2e_fecha_passo() {
  if [ -n "$E2E_PASSO" ]; then
    local fim dur
    fim=$(date +%s.%N)
    dur=$(awk -v a="$E2E_PASSO_INICIO" -v b="$fim" 'BEGIN { printf "%.1f", b - a }')
    printf '%7ss  %s\n' "$dur" "$E2E_PASSO" | tee -a "$E2E_TEMPOS"
    E2E_PASSO=
  fi
}

# falha TEXTO: the road stops here; the screen, the windows and the program's
# log are kept for whoever reads the failure.
falha() {
  echo "FALHA: $*" >&2
  if [ -n "${DISPLAY:-}" ] && [ -n "$E2E_XVFB_PID" ]; then
    foto "falha" || true
    echo "Janelas visíveis:" >&2
    e2e_janelas >&2 || true
  fi
  exit 1
}

confere() { # confere DESCRIÇÃO ESPERADO OBTIDO
  if [ "$2" != "$3" ]; then
    falha "$1: esperado [$2], obtido [$3]"
  fi
  echo "    ok: $1 = $3"
}

confere_contem() { # confere_contem DESCRIÇÃO TRECHO TEXTO
  case "$3" in
  *"$2"*) echo "    ok: $1 contém \"$2\"" ;;
  *) falha "$1: \"$2\" não encontrado em: $3" ;;
  esac
}

# ---- Start and end --------------------------------------------------------------

# e2e_inicia NOME: the temporary world of one road and the trap that ends it.
e2e_inicia() {
  E2E_NOME=$1
  E2E_SAIDA="$E2E_BUILD/test-output/e2e-$E2E_NOME"
  E2E_TELAS="$E2E_BUILD/test-output/screens"
  rm -rf "$E2E_SAIDA"
  mkdir -p "$E2E_SAIDA" "$E2E_TELAS"
  rm -f "$E2E_TELAS/e2e-$E2E_NOME-"*.png
  E2E_TEMPOS="$E2E_SAIDA/tempos.txt"
  : >"$E2E_TEMPOS"
  E2E_FOTO_N=0
  # The Firebird server (user firebird) must reach the databases made below.
  E2E_TMP=$(mktemp -d /tmp/velk-e2e-"$E2E_NOME".XXXXXX)
  chmod 0755 "$E2E_TMP"
  trap e2e_encerra EXIT
  trap 'exit 130' INT TERM
}

e2e_encerra() {
  local rc=$?
  e2e_fecha_passo
  set +e
  [ -n "${E2E_ANTES_DE_ENCERRAR:-}" ] && "$E2E_ANTES_DE_ENCERRAR"
  local p
  for p in "${E2E_PIDS[@]}"; do
    kill -TERM -- "-$p" 2>/dev/null
  done
  e2e_mata_do_programa TERM
  for p in "${E2E_PIDS[@]}"; do
    e2e_espera_fim "$p" 10 || kill -KILL -- "-$p" 2>/dev/null
  done
  e2e_mata_do_programa KILL
  if [ -n "$E2E_XVFB_PID" ]; then
    kill -TERM "$E2E_XVFB_PID" 2>/dev/null
    e2e_espera_fim "$E2E_XVFB_PID" 10 || kill -KILL "$E2E_XVFB_PID" 2>/dev/null
  fi
  # The logs the programs wrote, for whoever reads a failure.
  if [ -n "${E2E_PROGRAMA:-}" ] && [ -d "$E2E_PROGRAMA" ]; then
    find "$E2E_PROGRAMA" -maxdepth 2 -name '*.log' -type f -exec cp {} "$E2E_SAIDA/" \; 2>/dev/null
  fi
  if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
    if [ "$rc" = 0 ] || [ -n "${E2E_APAGA_SEMPRE:-}" ]; then
      rm -rf "$E2E_TMP"
    else
      echo "Instalação mantida para exame: $E2E_TMP" >&2
    fi
  fi
  echo "Tempos dos passos:"
  cat "$E2E_TEMPOS"
  exit "$rc"
}

# e2e_espera_fim PID SEGUNDOS: true when the process ended within the time.
e2e_espera_fim() {
  local fim=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -ge "$fim" ] && return 1
    sleep 0.2
  done
  return 0
}

# Every process that runs a program of this road's own copy of the program
# folder (started by the point of sale, detached or not): ours by construction.
e2e_processos_do_programa() {
  [ -n "${E2E_PROGRAMA:-}" ] || return 0
  local d exe
  for d in /proc/[0-9]*; do
    exe=$(readlink "$d/exe" 2>/dev/null) || continue
    case "$exe" in
    "$E2E_PROGRAMA"/*) echo "${d#/proc/}" ;;
    esac
  done
}
e2e_mata_do_programa() {
  local p
  for p in $(e2e_processos_do_programa); do
    kill "-$1" "$p" 2>/dev/null
  done
}

# inicia_grupo COMANDO...: runs the command in a process group of its own (so
# that whatever it starts ends with it); its pid is in E2E_ULTIMO_PID.
inicia_grupo() {
  setsid "$@" </dev/null &
  E2E_ULTIMO_PID=$!
  E2E_PIDS+=("$E2E_ULTIMO_PID")
}

# ---- X server -------------------------------------------------------------------

# inicia_x: a private X server on a free display, the size of a shop's screen
# (E2E_TELA, as Xvfb takes it).
E2E_TELA=${E2E_TELA:-1366x768x24}
inicia_x() {
  local fd_arquivo="$E2E_TMP/display"
  : >"$fd_arquivo"
  Xvfb -displayfd 3 -screen 0 "$E2E_TELA" -nolisten tcp -noreset \
    3>"$fd_arquivo" >"$E2E_SAIDA/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local fim=$((SECONDS + 60))
  while ! grep -q '[0-9]' "$fd_arquivo"; do
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || falha "o Xvfb não iniciou: $(cat "$E2E_SAIDA/xvfb.log")"
    [ "$SECONDS" -ge "$fim" ] && falha "o Xvfb não informou o display"
    sleep 0.1
  done
  export DISPLAY=":$(tr -dc '0-9' <"$fd_arquivo")"
  # The pointer out of the way of the windows.
  E2E_CANTO_Y=$(($(echo "$E2E_TELA" | cut -dx -f2) - 1))
  xdotool mousemove 0 "$E2E_CANTO_Y"
  echo "    X em $DISPLAY"
}

# ---- Windows --------------------------------------------------------------------

# Visible windows: id and name, one per line.
e2e_janelas() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    printf '%s\t%s\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

# nome_janela ID
nome_janela() { xdotool getwindowname "$1" 2>/dev/null; }

# Visible windows whose name starts with PREFIXO (first id in E2E_JANELA).
janela_com_prefixo() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null | sort -rn); do
    case "$(nome_janela "$w")" in
    "$1"*) E2E_JANELA=$w; return 0 ;;
    esac
  done
  return 1
}

# Ids of the visible windows whose whole name is NOME (exact text).
e2e_ids_com_nome() {
  local nome=$1 w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$nome" ] && echo "$w"
  done
  return 0
}

# E2E_VIVO: path of the program that must keep running during a wait (empty:
# none); when no process runs it any more the wait stops at once. The path,
# not a pid: the point of sale restarts itself at times (after upgrading its
# database, say).
E2E_VIVO=
e2e_rodando() { # e2e_rodando CAMINHO: some process runs that file
  local d
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}
# A restart leaves a moment with no process: the program counts as ended
# only when it has been missing for a while.
E2E_SUMIDO_DESDE=
e2e_confere_vivo() {
  [ -n "$E2E_VIVO" ] || return 0
  if e2e_rodando "$E2E_VIVO"; then
    E2E_SUMIDO_DESDE=
  elif [ -z "$E2E_SUMIDO_DESDE" ]; then
    E2E_SUMIDO_DESDE=$SECONDS
  elif [ $((SECONDS - E2E_SUMIDO_DESDE)) -ge 10 ]; then
    E2E_VIVO=
    falha "o programa terminou durante: ${E2E_PASSO:-?}"
  fi
}

# espera_janela NOME [SEGUNDOS] [EXCETO...]: the id of a visible window named
# exactly NOME that is none of EXCETO (ids already seen), newest first.
espera_janela() {
  local nome=$1 limite=${2:-$E2E_ESPERA}
  shift 2 2>/dev/null || shift $#
  local fim=$((SECONDS + limite)) w
  while :; do
    for w in $(e2e_ids_com_nome "$nome" | sort -rn); do
      if e2e_nenhuma "$w" "$@"; then
        E2E_JANELA=$w
        return 0
      fi
    done
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "a janela \"$nome\" não apareceu em ${limite}s"
    sleep 0.25
  done
}

# Windows that come and go by themselves while the program talks to the
# authority: never the window an action opened for the cashier.
E2E_JANELAS_DE_PASSAGEM=("Comunicação com WebService")
e2e_de_passagem() {
  local n
  for n in "${E2E_JANELAS_DE_PASSAGEM[@]}"; do
    [ "$1" = "$n" ] && return 0
  done
  return 1
}

# espera_janela_nova SEGUNDOS EXCETO...: a visible named window that is none
# of EXCETO (the ids seen before the action that opens it) nor a passing one.
espera_janela_nova() { e2e_espera_nova nome "$@"; }

# espera_popup_nova SEGUNDOS EXCETO...: the same for any window, named or
# not (a menu that drops down has no name).
espera_popup_nova() { e2e_espera_nova qualquer "$@"; }

e2e_espera_nova() {
  local tipo=$1 limite=$2
  shift 2
  local fim=$((SECONDS + limite))
  until e2e_nova_agora "$tipo" "$@"; do
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "nenhuma janela nova em ${limite}s"
    sleep 0.25
  done
}

# e2e_nova_agora nome|qualquer EXCETO...: true when such a new window is
# visible now (its id in E2E_JANELA, newest first).
e2e_nova_agora() {
  local tipo=$1 w nome
  shift
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null | sort -rn); do
    nome=$(nome_janela "$w")
    if [ "$tipo" = nome ]; then
      [ -n "$nome" ] || continue
      e2e_de_passagem "$nome" && continue
    fi
    if e2e_nenhuma "$w" "$@"; then
      E2E_JANELA=$w
      return 0
    fi
  done
  return 1
}

# e2e_nenhuma ID EXCETO...: the window is none of EXCETO.
e2e_nenhuma() {
  local w=$1 ex
  shift
  for ex in "$@"; do [ "$w" = "$ex" ] && return 1; done
  return 0
}

# espera_sumir ID [SEGUNDOS]: the window is gone (closed or hidden).
espera_sumir() {
  local w=$1 limite=${2:-$E2E_ESPERA}
  local fim=$((SECONDS + limite))
  while xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$w"; do
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "a janela \"$(nome_janela "$w")\" ($w) não fechou em ${limite}s"
    sleep 0.25
  done
}

# espera_ate SEGUNDOS DESCRIÇÃO COMANDO...: polls the command until it succeeds.
espera_ate() {
  local limite=$1 descricao=$2
  shift 2
  local fim=$((SECONDS + limite))
  until "$@"; do
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "$descricao: não aconteceu em ${limite}s"
    sleep 0.3
  done
}

# The keyboard goes to the window the cashier looks at (there is no window
# manager to give it the focus).
foca() {
  timeout 60 xdotool windowfocus --sync "$1" 2>/dev/null ||
    timeout 10 xdotool windowfocus "$1" 2>/dev/null || true
}

# tecla ID TECLA...: keys (xdotool names: Return, F11, alt+s...) to the window.
tecla() {
  local w=$1
  shift
  foca "$w"
  xdotool key --delay 60 "$@"
}

# digita ID TEXTO: types the text into the window's focused field.
digita() {
  foca "$1"
  xdotool type --delay 60 -- "$2"
}

# clica ID X Y: a click at a point of the window given in its own pixels.
clica() {
  foca "$1"
  xdotool mousemove --window "$1" "$2" "$3" click 1
  xdotool mousemove 0 "$E2E_CANTO_Y"
}

# copia ID ESPERADO TECLAS...: the text the keys copy from the window (the
# last of them Ctrl+C; each press of them copies the same thing). The
# clipboard is emptied first; the keys are pressed again until it holds
# ESPERADO (when empty: anything), up to the limit. Prints what it held last.
copia() {
  local w=$1 esperado=$2
  shift 2
  local fim=$((SECONDS + E2E_ESPERA)) texto= prox=0
  printf '' | xclip -selection clipboard -i
  while :; do
    if [ "$SECONDS" -ge "$prox" ]; then
      tecla "$w" "$@"
      prox=$((SECONDS + 5))
    fi
    texto=$(xclip -selection clipboard -o 2>/dev/null)
    if [ -n "$texto" ] && { [ -z "$esperado" ] || [ "$texto" = "$esperado" ]; }; then
      break
    fi
    [ "$SECONDS" -ge "$fim" ] && break
    sleep 0.25
  done
  printf '%s' "$texto"
}

# geometria ID: "X Y LARGURA ALTURA" of the window on the screen.
geometria() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/E2E_G_\1=/p')"
  echo "$E2E_G_X $E2E_G_Y $E2E_G_WIDTH $E2E_G_HEIGHT"
}

# foto NOME: the whole screen as the cashier sees it.
foto() {
  E2E_FOTO_N=$((E2E_FOTO_N + 1))
  local arq
  arq=$(printf '%s/e2e-%s-%02d-%s.png' "$E2E_TELAS" "$E2E_NOME" "$E2E_FOTO_N" "$1")
  import -display "$DISPLAY" -window root "$arq" 2>/dev/null || return 1
  echo "    tela: $(basename "$arq")"
}

# ---- Outside checks ---------------------------------------------------------------

# An SQL string literal.
e2e_literal() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }

# sql BANCO CONSULTA: the rows of the query, one per line, blanks trimmed;
# the password goes to isql in its input.
sql() {
  {
    printf 'CONNECT %s USER %s PASSWORD %s;\n' "$(e2e_literal "127.0.0.1:$1")" "'SYSDBA'" \
      "$(e2e_literal "$VELK_DB_PASSWORD")"
    printf 'SET HEADING OFF;\n%s;\n' "$2"
  } | isql-fb -q -b -ch UTF8 2>&1 | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | sed '/^$/d'
}

# espera_sql BANCO CONSULTA ESPERADO [SEGUNDOS]: polls until the query gives
# exactly ESPERADO.
espera_sql() {
  local banco=$1 consulta=$2 esperado=$3 limite=${4:-$E2E_ESPERA}
  local fim=$((SECONDS + limite)) obtido
  while :; do
    obtido=$(sql "$banco" "$consulta")
    [ "$obtido" = "$esperado" ] && return 0
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] &&
      falha "consulta \"$consulta\": esperado [$esperado], obtido [$obtido] após ${limite}s"
    sleep 0.5
  done
}

# espera_pdf ARQUIVO [SEGUNDOS]: the PDF is whole (its end written and its
# text readable): a printer writes its file while it prints.
pdf_inteiro() { tail -c 1024 "$1" 2>/dev/null | grep -q '%%EOF' && pdftotext -q "$1" /dev/null; }
espera_pdf() {
  espera_ate "${2:-$E2E_ESPERA}" "PDF $(basename "$1") inteiro" pdf_inteiro "$1"
}

# espera_arquivo PADRÃO [SEGUNDOS]: the first file matching the shell pattern
# (in E2E_ARQUIVO).
espera_arquivo() {
  local padrao=$1 limite=${2:-$E2E_ESPERA}
  local fim=$((SECONDS + limite)) f IFS=$'\n'
  while :; do
    for f in $padrao; do
      if [ -f "$f" ]; then
        E2E_ARQUIVO=$f
        return 0
      fi
    done
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "nenhum arquivo $padrao em ${limite}s"
    sleep 0.3
  done
}
