#!/usr/bin/env bash
# End-to-end road of the point of sale: the program folder installed as a
# shop has it (C:\VELKFRENTE of a demo install made the way scripts/run makes
# it), its VELK_NFCe started as its own process under a private X server,
# against the local stand-in for the tax authority, driven as a cashier drives
# it (keyboard), and checked from outside (database rows, the receipt's XML
# with xmllint and xmlsec1, the printed PDF with pdftotext and zbarimg, the
# backup's archives with unzip). The build's program folder is only read: each
# road checks it is as it found it.
#
#   caixa.sh autorizada|contingencia|programas|dia|queda BUILD_DIR
#
# autorizada:   sale authorised online; the manager lists it.
# programas:    a sale authorised online; the backup from the main menu (the
#               point of sale closes and BackupVELK makes its archive, with the
#               receipt's XML); the updater started from the program folder;
#               the installed and started folder passes the program folder's
#               checks.
# dia:          a manager's day on a 1280x1024 screen (dia.sh): searches, a
#               quote sold, a withdrawal, a cancellation, the backup.
# contingencia: the stand-in stopped, the sale issued in offline contingency
#               and printed so; the stand-in started again, the manager sends
#               the pending receipt and it becomes authorised.
# queda:        the program killed (kill -9) while the stand-in holds the
#               answer it recorded, of a sale, of the manager's cancellation,
#               of a voiding and of the manager's resend of a contingency
#               receipt (queda.sh); each time started again by its own
#               command, its start-up settles what the authority recorded;
#               a cancellation in the manager read by the back office
#               before any restart, and a sale closed with its month folder
#               unwritable printed once when authorised
#               (queda-impressao.sh); then the terminal database shut down and brought back during
#               a sale (queda-banco.sh): the sale finishes.
set -euo pipefail
E2E_ESTRADA=${1:?autorizada, contingencia, programas, dia ou queda}
E2E_BUILD=$(cd "${2:?pasta do build}" && pwd)
E2E_FONTES=$(cd "$(dirname "$0")/../.." && pwd)
export VELK_DB_PASSWORD=${VELK_DB_PASSWORD:-masterkey}
# shellcheck source=e2e-lib.sh
. "$(dirname "$0")/e2e-lib.sh"

case $E2E_ESTRADA in
autorizada | contingencia | programas | queda) ;;
dia) E2E_TELA=1280x1024x24 ;;
*) echo "estrada desconhecida: $E2E_ESTRADA" >&2; exit 2 ;;
esac
for p in Xvfb xdotool xclip import isql-fb xmllint xmlsec1 pdftotext pdftoppm zbarimg unzip; do
  command -v "$p" >/dev/null || { echo "falta o programa $p (scripts/setup o instala)" >&2; exit 1; }
done
[ -x "$E2E_BUILD/programa/VELK_NFCe" ] || { echo "sem $E2E_BUILD/programa/VELK_NFCe" >&2; exit 1; }

e2e_inicia "$E2E_ESTRADA"
export VELK_ROOT="$E2E_TMP/raiz"
export VELK_BUILD_DIR="$E2E_BUILD"
E2E_PROGRAMA="$VELK_ROOT/c/VELKFRENTE"
FRENTE="$E2E_PROGRAMA/Database/FRENTE.FDB"
SERVICOS_INICIADOS=

para_servicos() {
  [ -n "$SERVICOS_INICIADOS" ] || return 0
  "$E2E_FONTES/scripts/demo-sefaz" stop >/dev/null 2>&1
  "$E2E_FONTES/scripts/demo-impressora" stop >/dev/null 2>&1
  [ -d "$VELK_ROOT/sefaz" ] && cp "$VELK_ROOT/sefaz/sefaz.log" "$E2E_SAIDA/" 2>/dev/null
  return 0
}
E2E_ANTES_DE_ENCERRAR=para_servicos

# ---- The installation ---------------------------------------------------------------

# The build's program folder as the road found it: every file and folder with
# its size and time; nothing the road runs may change it.
retrato_do_build() {
  find "$E2E_BUILD/programa" -printf '%y %P %s %T@\n' | sort
}
confere_build_intocado() {
  passo "de fora: a pasta do programa do build como estava"
  retrato_do_build >"$E2E_SAIDA/build-depois.txt"
  diff "$E2E_SAIDA/build-antes.txt" "$E2E_SAIDA/build-depois.txt" >"$E2E_SAIDA/build-diff.txt" ||
    falha "a estrada mudou $E2E_BUILD/programa: $(head -20 "$E2E_SAIDA/build-diff.txt")"
  echo "    ok: $(wc -l <"$E2E_SAIDA/build-antes.txt") entradas iguais"
}

passo "instalação de demonstração (demo-programa, demo-db, demo-instalacao, impressora, autoridade)"
retrato_do_build >"$E2E_SAIDA/build-antes.txt"
mkdir -p "$VELK_ROOT"
# This road's own installation of the program folder, as scripts/run makes
# it: the programs, their settings, databases and receipts side by side.
"$E2E_FONTES/scripts/demo-programa" >"$E2E_SAIDA/demo-programa.txt" 2>&1 ||
  falha "scripts/demo-programa: $(tail -5 "$E2E_SAIDA/demo-programa.txt")"
# The documents the point of sale opens with the desktop's program (the
# backup's destination folder) are noted instead of opened.
mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/xdg-open.txt"\n' "$E2E_TMP" >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"
"$E2E_FONTES/scripts/demo-db" "$E2E_PROGRAMA" >"$E2E_SAIDA/demo-db.txt" 2>&1 ||
  falha "scripts/demo-db: $(tail -5 "$E2E_SAIDA/demo-db.txt")"
# The road's databases are its own and thrown away at its end: like the other
# tests' scratch databases they commit without forced writes, which on a
# machine busy writing elsewhere made every commit wait for the disk. The
# demo a shop installs keeps them (scripts/demo-db is not changed).
for banco in "$FRENTE" "$VELK_ROOT/c/Program Files/VELK/dados/VELK.FDB" \
  "$VELK_ROOT/c/Program Files/VELK/dados/AUXILIAR.FDB"; do
  ISC_USER=SYSDBA ISC_PASSWORD="$VELK_DB_PASSWORD" gfix -write async "127.0.0.1:$banco" \
    >>"$E2E_SAIDA/gfix.txt" 2>&1 || falha "gfix -write async $banco: $(tail -5 "$E2E_SAIDA/gfix.txt")"
done
VELK_PROGRAM_DIR=$E2E_PROGRAMA "$E2E_FONTES/scripts/demo-instalacao" \
  >"$E2E_SAIDA/demo-instalacao.txt" 2>&1 ||
  falha "scripts/demo-instalacao: $(tail -5 "$E2E_SAIDA/demo-instalacao.txt")"
SERVICOS_INICIADOS=1
"$E2E_FONTES/scripts/demo-impressora" start >"$E2E_SAIDA/demo-impressora.txt" 2>&1 ||
  falha "scripts/demo-impressora: $(cat "$E2E_SAIDA/demo-impressora.txt")"
"$E2E_FONTES/scripts/demo-sefaz" start >"$E2E_SAIDA/demo-sefaz.txt" 2>&1 ||
  falha "scripts/demo-sefaz: $(cat "$E2E_SAIDA/demo-sefaz.txt")"
export CUPS_SERVER="127.0.0.1:$(cat "$VELK_ROOT/cups/porta")"

passo "servidor X"
inicia_x

# ---- Windows of the road ---------------------------------------------------------------

TITULO_PROGRAMA="VELK NFC-e"

# The sale screen: the program's main caption, maximised (the main menu has
# the same caption in a small window).
espera_tela_venda() {
  local limite=${1:-$E2E_ESPERA}
  local fim=$((SECONDS + limite)) w g
  while :; do
    for w in $(e2e_ids_com_nome "$TITULO_PROGRAMA"); do
      g=($(geometria "$w"))
      if [ "${g[2]}" -ge 1000 ]; then
        TELA=$w
        return 0
      fi
    done
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "a tela de venda não apareceu em ${limite}s"
    sleep 0.25
  done
}

espera_menu_principal() {
  local limite=${1:-$E2E_ESPERA}
  local fim=$((SECONDS + limite)) w g
  while :; do
    for w in $(e2e_ids_com_nome "$TITULO_PROGRAMA"); do
      g=($(geometria "$w"))
      if [ "${g[2]}" -lt 1000 ]; then
        MENU=$w
        return 0
      fi
    done
    e2e_confere_vivo
    [ "$SECONDS" -ge "$fim" ] && falha "o menu principal não apareceu em ${limite}s"
    sleep 0.25
  done
}

# The current open sale's rows.
itens_da_venda() {
  sql "$FRENTE" "SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = (SELECT MAX(COD_VEN) FROM VENDAS)"
}

# vende_item TEXTO N: the entry line typed and Enter; the item is written
# when the sale holds N items (the entry line takes the next one only then).
vende_item() {
  digita "$TELA" "$1"
  tecla "$TELA" Return
  espera_ate "$E2E_ESPERA" "item \"$1\" gravado" venda_tem_itens "$2"
}
venda_tem_itens() { [ "$(itens_da_venda)" = "$1" ]; }

VELK_FDB="$VELK_ROOT/c/Program Files/VELK/dados/VELK.FDB"

# Window ids visible now, for espera_janela_nova.
janelas_agora() { xdotool search --onlyvisible --name '' 2>/dev/null | tr '\n' ' '; }

# The back office's stock of a product: "ESTMEDIO EST1", three decimals.
estoque_velk() {
  sql "$VELK_FDB" "SELECT CAST(ESTMEDIO AS NUMERIC(18,3)) || ' ' || CAST(EST1 AS NUMERIC(18,3)) FROM PRODUTO WHERE CODIGO = $1"
}

# One column of a sale of the terminal.
coluna_venda() { sql "$FRENTE" "SELECT $2 FROM VENDAS WHERE COD_VEN = $1"; }

# entra: the login of MARIA up to the sale screen (the cash session of the
# day is open already).
entra() {
  local aviso=${1:-}
  if [ -n "$aviso" ]; then
    # A window the start shows before the sale screen, before the login or
    # after it: read and closed.
    espera_ate "$E2E_ESPERA" "a janela de login ou \"$aviso\"" \
      eval '[ -n "$(e2e_ids_com_nome "Usuário e Senha")$(e2e_ids_com_nome "$aviso")" ]'
    if [ -n "$(e2e_ids_com_nome "$aviso")" ]; then
      fecha_aviso_da_partida "$aviso"
      aviso=
    fi
  fi
  espera_janela "Usuário e Senha"
  LOGIN=$E2E_JANELA
  digita "$LOGIN" "MARIA"
  tecla "$LOGIN" Return
  digita "$LOGIN" "maria1"
  tecla "$LOGIN" Return
  [ -z "$aviso" ] || fecha_aviso_da_partida "$aviso"
  espera_tela_venda
}
fecha_aviso_da_partida() {
  espera_janela "$1"
  foto "aviso-da-partida"
  tecla "$E2E_JANELA" Return
  espera_sumir "$E2E_JANELA"
}

# avisos_ate_o_troco EXCETO...: after F5 with the authority out of reach,
# the warnings up to the change window closed (EXCETO: the window ids seen
# before F5). Before its next internet probe the point of sale still tries
# the authority, says the send failed (OK) and issues in contingency; after
# it, it issues in contingency at once.
avisos_ate_o_troco() {
  local aviso
  espera_janela_nova "$E2E_ESPERA" "$@"
  while [ "$(nome_janela "$E2E_JANELA")" != "Troco" ]; do
    aviso=$E2E_JANELA
    echo "    aviso: $(nome_janela "$aviso")"
    foto "aviso-sem-autoridade"
    tecla "$aviso" space
    espera_sumir "$aviso"
    espera_janela_nova "$E2E_ESPERA" "$@"
  done
}

# ponto_gerenciador X Y: a point of the manager's designed layout (1024 x 704)
# in the window as scaled on this screen.
ponto_gerenciador() {
  local g
  g=($(geometria "$GER"))
  # The layout widens with the screen; its height stays as designed.
  echo "$(($1 * g[2] / 1024)) $2"
}

# ---- The road -------------------------------------------------------------------------

passo "início do programa até a janela de login"
inicia_grupo "$E2E_PROGRAMA/VELK_NFCe"
PDV=$E2E_ULTIMO_PID
E2E_VIVO="$E2E_PROGRAMA/VELK_NFCe"
espera_janela "Usuário e Senha"
LOGIN=$E2E_JANELA
foto "login"

passo "login de MARIA e abertura do caixa até a tela de venda"
digita "$LOGIN" "MARIA"
tecla "$LOGIN" Return
digita "$LOGIN" "maria1"
tecla "$LOGIN" Return
espera_tela_venda
espera_sql "$FRENTE" "SELECT COUNT(*) FROM ABRE_FECHA_CAIXA WHERE DATA_ABRE = CURRENT_DATE AND COD_USU = 2" "1"
foto "caixa-livre"

if [ "$E2E_ESTRADA" = programas ] || [ "$E2E_ESTRADA" = dia ] || [ "$E2E_ESTRADA" = queda ]; then
  # shellcheck source=programas.sh
  . "$(dirname "$0")/$E2E_ESTRADA.sh"
  confere_build_intocado
  exit 0
fi

if [ "$E2E_ESTRADA" = contingencia ]; then
  passo "autoridade parada"
  "$E2E_FONTES/scripts/demo-sefaz" stop >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1
fi

passo "itens: por código, por EAN-13, peso digitado (0,750*17), quantidade (3*3)"
vende_item "1" 1
vende_item "7891000000021" 2
vende_item "0,750*17" 3
vende_item "3*3" 4
VENDA=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
foto "itens"
confere "itens da venda (produto:quantidade)" \
  "1:1.000 2:1.000 17:0.750 3:3.000" \
  "$(sql "$FRENTE" "SELECT CAST(LIST(COD_PRO || ':' || CAST(QUANT AS NUMERIC(18,3)), ' ') AS VARCHAR(200)) FROM (SELECT COD_PRO, QUANT FROM ITENS_VENDA WHERE COD_VEN = $VENDA ORDER BY ORDEM)")"

passo "F11, dinheiro acima do total, confirmação"
tecla "$TELA" F11
espera_janela "Fechamento da Venda"
FECHA=$E2E_JANELA
foto "fechamento"
digita "$FECHA" "100"
tecla "$FECHA" Return
foto "fechamento-pago"
antes=$(xdotool search --onlyvisible --name '' | tr '\n' ' ')
tecla "$FECHA" F5

passo "troco até o caixa livre"
if [ "$E2E_ESTRADA" = contingencia ]; then
  # shellcheck disable=SC2086
  avisos_ate_o_troco $antes
fi
espera_janela "Troco"
TROCO=$E2E_JANELA
foto "troco"
tecla "$TROCO" Return
espera_sumir "$TROCO"
espera_sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE COD_VEN = $VENDA AND CHAVE_NFCE IS NOT NULL" "1"
foto "venda-encerrada"

# ---- From outside: the sale, its XML, its printed receipt ------------------------------

# coluna CAMPO: one column of this road's sale.
coluna() { sql "$FRENTE" "SELECT $1 FROM VENDAS WHERE COD_VEN = $VENDA"; }

# The nfeProc file of the receipt (in the month folder of the receipts, under
# the program folder's NFCe, where the backup collects them) and the checks
# any receipt file must pass: the process schema, the signature by the demo
# certificate under the installation's test authority.
confere_xml() {
  local chave=$1
  espera_ate "$E2E_ESPERA" "arquivo $chave-nfe.xml" \
    eval '[ -n "$(find "$E2E_PROGRAMA/NFCe" -name "$chave-nfe.xml" -print -quit 2>/dev/null)" ]'
  XML=$(find "$E2E_PROGRAMA/NFCe" -name "$chave-nfe.xml" -print -quit)
  cp "$XML" "$E2E_SAIDA/"
  echo "    xml: ${XML#"$E2E_TMP"/}"
  confere_contem "documento" "<nfeProc" "$(head -c 400 "$XML")"
  xmllint --noout --schema "$E2E_BUILD/programa/Schemas/ve400/procNFe_v4.00.xsd" "$XML" \
    >"$E2E_SAIDA/xmllint.txt" 2>&1 || falha "xmllint: $(cat "$E2E_SAIDA/xmllint.txt")"
  echo "    ok: válido pelo esquema procNFe_v4.00.xsd"
  xmlsec1 --verify --trusted-pem "$VELK_ROOT/sefaz/ac.pem" \
    --id-attr:Id "http://www.portalfiscal.inf.br/nfe:infNFe" "$XML" >"$E2E_SAIDA/xmlsec1.txt" 2>&1 ||
    falha "xmlsec1: $(cat "$E2E_SAIDA/xmlsec1.txt")"
  echo "    ok: assinatura verificada pelo xmlsec1"
}

# The QR text the receipt file carries.
qrcode_do_xml() {
  sed -n 's/.*<qrCode>\(<!\[CDATA\[\)\{0,1\}\([^]<]*\).*/\2/p' "$1" | head -n 1
}

# The printed receipt: the newest PDF of the printer's folder after the sale,
# its text and the QR code drawn on it.
confere_impresso() {
  espera_arquivo "$VELK_ROOT/impressora/*.pdf"
  PDF=$(ls -t "$VELK_ROOT"/impressora/*.pdf | head -n 1)
  espera_pdf "$PDF"
  cp "$PDF" "$E2E_SAIDA/cupom.pdf"
  TEXTO_PDF=$(pdftotext -layout "$PDF" -)
  printf '%s\n' "$TEXTO_PDF" >"$E2E_SAIDA/cupom.txt"
  # The receipt's heading, whatever the lines it wraps into.
  TEXTO_CORRIDO=$(printf '%s' "$TEXTO_PDF" | tr -s ' \n' '  ')
  confere_contem "texto do cupom" "Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica" \
    "$TEXTO_CORRIDO"
  pdftoppm -r 300 -png "$PDF" "$E2E_TMP/cupom"
  QR_IMPRESSO=$(zbarimg --raw -q "$E2E_TMP"/cupom*.png 2>/dev/null | head -n 1)
  [ -n "$QR_IMPRESSO" ] || falha "nenhum QR code legível no cupom impresso"
}

# The printed access key: the 44 digits in groups of four of the receipt.
chave_impressa() {
  { printf '%s\n' "$TEXTO_CORRIDO" | grep -o '[0-9]\{4\}\( [0-9]\{4\}\)\{10\}' || true; } |
    head -n 1 | tr -d ' '
}

passo "de fora: a venda no banco"
if [ "$E2E_ESTRADA" = autorizada ]; then
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA" "Autorizada"
  PROTOCOLO=$(coluna "TRIM(NFCE_PROTOCOLO)")
  [[ $PROTOCOLO =~ ^[0-9]{15}$ ]] || falha "protocolo da venda: [$PROTOCOLO]"
  echo "    ok: Autorizada, protocolo $PROTOCOLO"
else
  espera_sql "$FRENTE" "SELECT OFFLINE FROM VENDAS WHERE COD_VEN = $VENDA" "1"
  confere "protocolo da venda em contingência" "<null>" "$(coluna "NFCE_PROTOCOLO")"
fi
CHAVE=$(coluna "TRIM(CHAVE_NFCE)")
[[ $CHAVE =~ ^[0-9]{44}$ ]] || falha "chave da venda: [$CHAVE]"
confere "total da venda" "68.57" "$(coluna "CAST(TOTAL_VEN AS NUMERIC(18,2))")"

passo "de fora: o cupom impresso"
confere_impresso
if [ "$E2E_ESTRADA" = contingencia ]; then
  confere_contem "texto do cupom" "EMITIDA EM CONTINGÊNCIA" "$TEXTO_CORRIDO"
  CHAVE_IMPRESSA=$(chave_impressa)
  echo "    chave impressa: $CHAVE_IMPRESSA"
fi

if [ "$E2E_ESTRADA" = autorizada ]; then
  passo "de fora: o XML autorizado (xmllint, xmlsec1) e o QR code do cupom"
  confere_xml "$CHAVE"
  confere "QR code impresso = QR code do XML" "$(qrcode_do_xml "$XML")" "$QR_IMPRESSO"
fi

# ---- The manager (F8) -------------------------------------------------------------------

TITULO_GERENCIADOR="Gerenciamento de NFC-e"

# abre_gerenciador: F8 on the idle sale screen.
abre_gerenciador() {
  tecla "$TELA" F8
  espera_janela "$TITULO_GERENCIADOR"
  GER=$E2E_JANELA
}

# celula_gerenciador NÚMERO COLUNAS ESPERADO: the text of a cell of the
# manager's list for the receipt NÚMERO, as the cashier copies it (Ctrl+C)
# after searching the number and moving COLUNAS cells right of the first
# (copied again until it reads ESPERADO, up to the limit).
celula_gerenciador() {
  local numero=$1 direita=$2 i teclas=(Home)
  # The search field has the focus when the window opens.
  tecla "$GER" ctrl+a
  digita "$GER" "$numero"
  tecla "$GER" Return Tab
  for ((i = 0; i < direita; i++)); do teclas+=(Right); done
  copia "$GER" "$3" "${teclas[@]}" ctrl+c
}

if [ "$E2E_ESTRADA" = autorizada ]; then
  passo "gerenciador (F8) lista a NFC-e autorizada"
  abre_gerenciador
  NUMERO=$(coluna "NFCE_NUM")
  foto "gerenciador"
  confere "situação da NFC-e $NUMERO no gerenciador" "Autorizada" \
    "$(celula_gerenciador "$NUMERO" 4 Autorizada)"
  confere "número na lista do gerenciador" "$NUMERO" "$(celula_gerenciador "$NUMERO" 0 "$NUMERO")"
  tecla "$GER" Escape
  espera_sumir "$GER"
else
  passo "autoridade de volta; o gerenciador envia as pendentes"
  "$E2E_FONTES/scripts/demo-sefaz" start >>"$E2E_SAIDA/demo-sefaz.txt" 2>&1 ||
    falha "scripts/demo-sefaz: $(cat "$E2E_SAIDA/demo-sefaz.txt")"
  abre_gerenciador
  foto "gerenciador-pendente"
  # The point of sale finds the authority again at its next internet probe:
  # "Enviar Pendentes" is pressed again until the receipt is authorised.
  fim=$((SECONDS + E2E_ESPERA))
  janelas_antes=$(xdotool search --onlyvisible --name '' | tr '\n' ' ')
  while [ "$(coluna "NFCE_STATUS")" != "Autorizada" ]; do
    [ "$SECONDS" -ge "$fim" ] && falha "a NFC-e em contingência não foi autorizada em ${E2E_ESPERA}s"
    read -r px py <<<"$(ponto_gerenciador 202 619)"
    clica "$GER" "$px" "$py"
    # Its answer: "Todas as notas elegíveis enviadas!" or the numbers not sent.
    espera_janela_nova "$E2E_ESPERA" $janelas_antes
    RESPOSTA=$E2E_JANELA
    echo "    resposta: $(nome_janela "$RESPOSTA")"
    foto "envio-pendentes"
    tecla "$RESPOSTA" Return
    espera_sumir "$RESPOSTA"
  done
  confere "situação após o envio" "Autorizada" "$(coluna "NFCE_STATUS")"
  PROTOCOLO=$(coluna "TRIM(NFCE_PROTOCOLO)")
  [[ $PROTOCOLO =~ ^[0-9]{15}$ ]] || falha "protocolo da venda: [$PROTOCOLO]"
  confere "venda fora da contingência" "0" "$(coluna "OFFLINE")"
  CHAVE_FINAL=$(coluna "TRIM(CHAVE_NFCE)")
  # The pending send carries the contingency document as printed.
  confere "chave autorizada = chave impressa" "$CHAVE_IMPRESSA" "$CHAVE_FINAL"
  confere_xml "$CHAVE_FINAL"
  tecla "$GER" Escape
  espera_sumir "$GER"
fi

confere_build_intocado
