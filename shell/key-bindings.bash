# Key bindings of chatkit's menu for bash. Source this file from ~/.bashrc:
#
#   source PREFIX/share/chatkit/shell/key-bindings.bash
#
#   Ctrl-R  pick a command of the history, newest first: it replaces the
#           command line, which is not run
#   Ctrl-T  pick files and folders under the current folder: their names,
#           quoted for the shell and blank-separated, go in at the cursor
#   Alt-C   pick a folder under the current folder and change into it
#
# The menu opens under the prompt. Type to search; Enter picks (Ctrl-T:
# the selected names, or the one under the cursor when none is selected;
# Tab or Space selects). Escape leaves the command line as it was.
# The program run is $CHATKIT_MENU when set, else chatkit-menu when it is
# on PATH, else menu.

[[ $- == *i* ]] || return 0

__chatkit_menu() {
	local menu=${CHATKIT_MENU:-}

	if [[ -z $menu ]]; then
		if type -P chatkit-menu >/dev/null; then
			menu=chatkit-menu
		else
			menu=menu
		fi
	fi
	command "$menu" --height=40% --enter-picks "$@"
}

# The history, newest first, each command NUL-terminated: a command of
# several lines stays one. A line of `history` that begins with the next
# number starts the next command; any other line goes on the one before.
__chatkit_history() {
	HISTTIMEFORMAT= builtin history | command awk '
		match($0, /^ *[0-9]+[* ] /) {
			n = substr($0, 1, RLENGTH - 2) + 0
			if (count == 0 || n == last + 1) {
				last = n
				commands[++count] = substr($0, RLENGTH + 1)
				next
			}
		}
		count > 0 { commands[count] = commands[count] "\n" $0 }
		END { for (i = count; i > 0; i--) printf "%s%c", commands[i], 0 }'
}

__chatkit_history_widget() {
	local picked

	picked=$(__chatkit_history | __chatkit_menu --read0 -s -n) || return
	[[ -n $picked ]] || return
	READLINE_LINE=$picked
	READLINE_POINT=${#READLINE_LINE}
}

# The names of files and folders under the current folder, NUL-terminated,
# without the "./" in front.
__chatkit_names() {
	command find . -mindepth 1 "$@" -print0 2>/dev/null |
		command sed -z 's|^\./||'
}

__chatkit_files_widget() {
	local name quoted words=

	while IFS= read -r -d '' name; do
		printf -v quoted '%q' "$name"
		words+="$quoted "
	done < <(__chatkit_names | __chatkit_menu -0)
	[[ -n $words ]] || return
	READLINE_LINE=${READLINE_LINE:0:READLINE_POINT}$words${READLINE_LINE:READLINE_POINT}
	READLINE_POINT=$((READLINE_POINT + ${#words}))
}

__chatkit_cd_widget() {
	local folder

	IFS= read -r -d '' folder < <(__chatkit_names -type d | __chatkit_menu -0 -s) &&
		builtin cd -- "$folder"
}

bind -m emacs-standard -x '"\C-r": __chatkit_history_widget'
bind -m emacs-standard -x '"\C-t": __chatkit_files_widget'
bind -m emacs-standard -x '"\ec": __chatkit_cd_widget'
bind -m vi-insert -x '"\C-r": __chatkit_history_widget'
bind -m vi-insert -x '"\C-t": __chatkit_files_widget'
bind -m vi-insert -x '"\ec": __chatkit_cd_widget'
