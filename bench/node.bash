# The benchmark's node, shared by bench/run and bench/profile (sourced):
# make_node generates one, write_params writes a plug-in's parameter file
# into a copy of it as the host would.

# The Windows form of a path, as the host writes it into a parameter file.
winpath() { printf '%s' "$1" | tr / '\\'; }

# The parameter file and marker of each plug-in, and the file it edits.
marker_of() { case $1 in blurbo) echo Blurbor ;; pmovion) echo Movionr ;; sweepo) echo Sweepor ;; esac; }
edited_of() { case $1 in sweepo) echo GOLDAREA.INC ;; *) echo squish.cfg ;; esac; }

# write_params DIR PLUGIN: the plug-in's parameter file for the node in DIR.
write_params() {
  local dat
  dat=$1/$(marker_of "$2").dat
  case $2 in
    blurbo) printf 'SquishPath=%s\r\nCheck1=TRUE\r\nCheck2=TRUE\r\n' "$(winpath "$1/squish.cfg")" > "$dat" ;;
    pmovion) printf 'SquishPath=%s\r\n' "$(winpath "$1/squish.cfg")" > "$dat" ;;
    sweepo) printf 'SquishPath=%s\r\nEdit1=%s\r\n' "$(winpath "$1/squish.cfg")" \
              "$(winpath "$1/GOLDAREA.INC")" > "$dat" ;;
  esac
}

# make_node DIR AREAS
make_node() {
  local dir=$1 areas=$2
  mkdir -p "$dir/mail"
  (cd "$dir" && awk -v n="$areas" '
    function pick(list,   k, m) { m = split(list, k, "|"); return k[int(rand() * m) + 1] }
    function gap() { return substr("  \t   ", int(rand() * 4) + 1, int(rand() * 3) + 1) }
    function links(style,   m, s, j) {
      m = int(rand() * 24) + 1; s = ""
      for (j = 0; j < m; j++)
        s = s (j ? " " : "") (rand() < 0.8 ? sprintf("2:%d/%d", 5000 + int(rand() * 99), int(rand() * 999)) \
                                          : sprintf(".%d", int(rand() * 99) + 1))
      return s
    }
    # Four base-36 letters: AUTO names for far more areas than four hex digits give.
    function auto(k,   s, j) {
      s = ""
      for (j = 0; j < 4; j++) { s = substr("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", k % 36 + 1, 1) s; k = int(k / 36) }
      return "AUTO" s
    }
    # Mixed case as some nodes write tags: each part capitalised.
    function capitalised(t,   s, j, c, up) {
      s = ""; up = 1
      for (j = 1; j <= length(t); j++) {
        c = substr(t, j, 1)
        s = s (up ? toupper(c) : tolower(c))
        up = index("._-", c) > 0
      }
      return s
    }
    # A tag by the rules of real echo lists (RU.FTN.DEVELOP, FSX_GEN,
    # BBS-SCENE, os2.base.ger, 2435.announce, pb.ann.all2, BABYLON5,
    # SPB.OS2.Q&A): one to four parts, a net or a topic first.
    function shaped(   r, k, j, t, c, sep) {
      r = rand(); k = r < 0.2 ? 1 : r < 0.55 ? 2 : r < 0.9 ? 3 : 4
      t = k > 1 && rand() < 0.6 ? pick(nets) : pick(topics)
      if (k == 1 && rand() < 0.3) t = t int(rand() * 200)
      for (j = 2; j <= k; j++) {
        r = rand(); sep = r < 0.75 ? "." : r < 0.93 ? "_" : "-"
        c = rand() < 0.5 ? pick(topics) : pick(subs)
        if (rand() < 0.12) c = c int(rand() * 200)
        t = t sep c
      }
      if (rand() < 0.2) t = t "." pick(regions)
      r = rand()
      if (r < 0.2) return tolower(t)
      if (r < 0.3) return capitalised(t)
      return t
    }
    # Half the areas belong to numbered families, as a hub carries
    # FIDO.TALK120 to FIDO.TALK129; the rest are shaped, none equal to
    # another tag when folded.
    function make_tags(   i, f, k, t, tries, member) {
      split("FIDO.TALK|RU.FTN.DEVELOP|pb.ann.all|2435.NODES.|SN.KOO.TEST|Linux.Bbs.|Z1_ECHOMAIL|CBM-", family, "|")
      for (i = 0; i < n; i += 2) {
        f = int(i / 2) % 8 + 1; k = member[f]++
        tag[i] = family[f] (f == 4 ? sprintf("%03d", k) : k)
        taken[toupper(tag[i])] = 1
      }
      for (i = 1; i < n; i += 2) {
        for (tries = 0; tries < 20; tries++) {
          t = shaped()
          if (!(toupper(t) in taken)) break
        }
        if (toupper(t) in taken) t = t "." i
        tag[i] = t; taken[toupper(t)] = 1
      }
    }
    BEGIN {
      srand(1)
      nets = "RU|SU|SPB|FIDO|FSX|Z1|ZONA4|2432|2435|PB|SN|GN|OS2|OWL|UA|N5020|HUB40|GSS|T-MAIL|FIDOSOFT"
      topics = "TALK|FTN|DEVELOP|SYSOP|GENERAL|LINUX|HUMOR|BBS|NEWS|PASCAL|HARDWARE|SOFTWARE|ANNOUNCE|FLEA|TEST|NODES|POINTS|COORD|REQUEST|GAME|VIDEO|NETWORKS|DELPHI|HACKER|SHELL|MAILER|BINKD|GOLDED|HUSKY|ECHOLIST|RECHT|AKTUELL|BETR|MUSIC|RETRO|SPACE|CHAT|ANIME|CHESS|DOS|WINDOWS|PROG|SUPPORT|COOKING|AMIGA|ATARI|HAM|FUNK|ELEKTRONIK|INFORMATIK|SCIENCE|POLITICS|SPORT|RAILFAN|TREK|PERL|PYTHON|JAVA|OFFLINE|INTERNET|TCPIP|IPV6|GENEALOGY|ASTRONOMY|AVIATION|MOVIES|COMICS|DOORGAMES|TAGLINES|ANEKDOT|RDBMS|ORACLE|FOXPRO|CARS|FLATS|BUSINESS|EXCHANGE"
      subs = "PROG|FAQ|D|INFO|ALL|BETA|BASE|WPS|LAN|HW|ONLINE|TEC|DEBATE|INSTALL|ANN|SETUP|REG|X|OFFICE|LOCAL|HELP|UTIL|FILES|STAT|NEW|CHAINIK|PHONES|SOL|TESTING|WICHTIG|ANTRAEGE|Q&A|BR+PR|SOFTW|PUBLIC|L|EXTRA"
      regions = "GER|AUS|RU|024|UA|ENG|ESP|SWE|NL|BY"
      make_tags()
      cfg = "squish.cfg"; dsc = "blurbor.dsc"; inc = "GOLDAREA.INC"
      for (i = 0; i < n; i++) print tag[i] > "tags"
      printf ";\r\n; SQUISH.CFG of 2:5020/9999, generated for the benchmark\r\n;\r\n" > cfg
      printf "Address 2:5020/9999\r\nAddress 2:5020/9999.1\r\nOrigin The Bench Node\r\n" > cfg
      printf "Compress C:\\SQUISH\\COMPRESS.CFG\r\nRouting C:\\SQUISH\\ROUTE.CFG\r\n" > cfg
      printf "Outbound C:\\OUTBOUND\r\nNetFile C:\\INBOUND\r\nLogFile C:\\SQUISH\\SQUISH.LOG\r\n" > cfg
      printf "ArcmailAttach\r\nStripAttributes\r\nLinks 2:5020/1 2:5020/2 2:5020/3\r\n;\r\n" > cfg
      printf "EchoAreaDefaults -b Squish -dupeCheck move -dupeHistory 11\r\n" > cfg
      printf "NetArea   NETMAIL    mail\\netmail -$\r\n" > cfg
      printf "BadArea   BAD_MSGS   mail\\bad -$\r\nDupeArea  DUPES      mail\\dupes -$\r\n;\r\n" > cfg
      printf "; GoldED areas\r\nAREASEP ! \"Echomail\" 0 Echo\r\n" > inc
      for (i = 0; i < n; i++) {
        if (i % 100 == 0) printf "; ---- group %d ----\r\n", int(i / 100) > cfg
        if (i % 37 == 0) printf ";EchoArea OLD.%d mail\\old%d -$\r\n", i, i > cfg
        if (i % 3 == 0) {
          base = auto(int(i / 3)); path = "mail\\" base
          for (e = 1; e <= 4; e++) {
            ext = substr(".sqd.sqi.sql.sqp", 4 * e - 3, 4)
            print "mail/" base ext > "files"
            print "mail/" base ext, "mail/" tag[i] ext > "renames"
          }
        } else {
          path = sprintf("mail%se%06d", i % 2 ? "/" : "\\", i)
        }
        if (i % 5 < 3) {
          old = i % 4 == 0 ? sprintf(" -$n\"Old text of %d\"", i) : ""
          flags = i % 23 == 0 ? "" : sprintf("-$ -$d%d -$b%d -$g%s%s ", int(rand() * 9), 100 * int(rand() * 9), pick("A|B|C|D|H"), old)
          printf "EchoArea%s%s%s%s%s%s-p2:5030/177 %s\r\n", gap(), tag[i], gap(), path, gap(), flags, links() > cfg
        } else {
          old = i % 4 == 0 ? sprintf(" -d \"Old text of %d\"", i) : ""
          printf "EchoArea\t%s\t\t%s\t\t-b Squish\t-g %s -p 32 -DupeCheck move -DupeHistory 30%s -a 2:2435/424 %s\r\n", \
                 tag[i], path, pick("A|B|C|Z"), old, links() > cfg
        }
      }
      # The list: two areas in three, and as many it invents, from the end.
      for (i = n - 1; i >= 0; i--) {
        if (i % 3 != 2) printf "%s%s%s\r\n", tolower(tag[i]), gap(), pick("General chat|Sysop talk|Software development|News and announcements|Humour") " of area " i > dsc
        else printf "%s.ELSEWHERE %s\r\n", tag[i], "Carried by another node" > dsc
      }
      # The include file, shuffled; one in ten AREADEF lines are for areas gone.
      for (i = 0; i < n; i++) order[i] = i
      for (i = n - 1; i > 0; i--) { j = int(rand() * (i + 1)); t = order[i]; order[i] = order[j]; order[j] = t }
      for (k = 0; k < n; k++) {
        i = order[k]
        if (k % 500 == 0) printf "AREASEP ! \"Group %d\" 0 Echo\r\n", k / 500 > inc
        printf "AREADEF %s \"Area %d\" 0 Echo Squish mail\\e%06d 2:5020/9999 \"\"\r\n", \
               k % 10 == 9 ? "GONE." tag[i] : tag[i], i, i > inc
      }
    }' && xargs -a files touch && rm files)
}
