#!/usr/bin/env python3
"""Checks that the source files of src/ can share a unity batch safely.

A unity build compiles a library's files a dozen to one translation unit, in
an order nobody chose, so what one file leaves at file scope reaches the files
after it. The check fails on:
  - a using-directive at file scope (a line that starts with "using namespace";
    one inside a function is indented);
  - a macro left defined at the end of a file (each #define has its #undef);
  - a name with internal linkage that another file of the same library
    defines too: every name an anonymous namespace declares (a variable, a
    function, a type, an alias, an enumerator of an unscoped enumeration),
    and elsewhere at namespace scope every static, const or constexpr one.
    Two such definitions in one batch either fail to compile ("conflicting
    declaration", "redefinition") or, with different parameter types,
    silently call each other; which files meet in a batch changes whenever
    a file is added, so every name has to be unique in its library;
  - a file whose braces it cannot follow (it would miss that file's names).
The names come from the files' tokens, the braces followed, with comments,
literals and preprocessor lines left out (both branches of an #if are read).
A compiler's listing would be surer, but costs more than this check may in
CI: the object files of a unity build hold one batch each and keep only what
the optimiser left (no types, no constants folded away, no function inlined
everywhere), and an AST dump parses every header again for every file (a
minute and more for src/ on two cores, against a fraction of a second here).
With --list the check prints each file's names instead.
Usage: check_unity_hygiene.py [--list] <src folder>
"""
import collections
import os
import re
import sys

USING = re.compile(r"^using namespace ")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^[ \t]*#[ \t]*undef[ \t]+([A-Za-z_]\w*)")

IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
NUMBER = re.compile(r"\.?\d(?:[\w.]|'(?=\w)|[eEpP][+-])*")
# Operators of more than one character that hold a '=' or a '>', so that
# neither is taken for an initialiser or the end of a template's arguments
# ('<<' and '>>' stay apart for the brackets of nested templates).
OPERATOR = re.compile(r"::|->\*?|[!=<>+\-*/%&|^]=|&&|\|\|")
RAW_STRING = re.compile(r'R"([^()\\ \t\n]{0,16})\(')
# Words after which a parenthesis belongs to a specifier, not to the name
# being declared.
PARENTHESISED_SPECIFIERS = {"decltype", "alignas", "__attribute__", "noexcept", "typeof", "__typeof__"}
SPECIFIERS = {"static", "const", "constexpr", "consteval", "constinit", "inline", "thread_local", "volatile",
              "mutable", "extern", "typename", "unsigned", "signed"}
CLASS_KEYS = {"class", "struct", "union", "enum"}
# Statements at namespace scope that define no name of their own.
NO_NAME_STARTS = {"using", "static_assert", "friend", "asm", ";"}
WORDS_THAT_ARE_NO_NAMES = {"operator", "decltype", "sizeof", "alignof", "noexcept", "const", "override",
                           "final", "int", "char", "bool", "void", "long", "short", "double", "float", "auto"}


class UnreadableFile(Exception):
    pass


def tokens_of(text):
    """The file's tokens: comments and preprocessor lines left out, a string
    literal as the word STRING, a character literal as 0."""
    tokens = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
            continue
        line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        raw = RAW_STRING.match(text, i)
        if raw:
            end = text.find(")" + raw.group(1) + '"', raw.end())
            i = n if end < 0 else end + len(raw.group(1)) + 2
            tokens.append("STRING")
            continue
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            tokens.append("STRING" if c == '"' else "0")
            continue
        match = IDENTIFIER.match(text, i) or NUMBER.match(text, i)
        if match:
            word = match.group(0)
            # A string's prefix (u8"", L"") is part of the string.
            if word in ("u8", "u", "U", "L") and match.end() < n and text[match.end()] in "\"'R":
                i = match.end()
                continue
            tokens.append(word)
            i = match.end()
            continue
        operator = OPERATOR.match(text, i)
        if operator:
            tokens.append(operator.group(0))
            i = operator.end()
            continue
        tokens.append(c)
        i += 1
    return tokens


def skip_group(tokens, i):
    """The index after the bracket group that opens at tokens[i]."""
    closing = {"(": ")", "[": "]", "{": "}"}
    stack = [closing[tokens[i]]]
    i += 1
    while i < len(tokens):
        t = tokens[i]
        if t in closing:
            stack.append(closing[t])
        elif t in (")", "]", "}"):
            if t != stack.pop():
                raise UnreadableFile("unbalanced brackets")
            if not stack:
                return i + 1
        i += 1
    raise UnreadableFile("a bracket is never closed")


def top_level(head):
    """The tokens of a statement outside its brackets."""
    result = []
    i = 0
    while i < len(head):
        if head[i] in ("(", "[", "{"):
            i = skip_group(head, i)
            continue
        result.append(head[i])
        i += 1
    return result


def without_template_heads(head):
    """The statement without its template<...> prefixes and attributes."""
    result = []
    i = 0
    while i < len(head):
        if head[i] == "template" and i + 1 < len(head) and head[i + 1] == "<":
            depth, i = 0, i + 1
            while i < len(head):
                depth += {"<": 1, ">": -1}.get(head[i], 0)
                if head[i] in ("(", "[", "{"):
                    i = skip_group(head, i) - 1
                i += 1
                if depth == 0:
                    break
            continue
        if head[i] == "[" and i + 1 < len(head) and head[i + 1] == "[":
            i = skip_group(head, i)
            continue
        result.append(head[i])
        i += 1
    return result


def declarator_names(head):
    """The names a simple declaration (its tokens up to the ';' or the body)
    declares: the word before the first '(', '=', '{', '[', ',' or ';' of
    each declarator, unless it is qualified (a member's definition) or an
    operator."""
    names = []
    i, angle = 0, 0
    first = True
    while i < len(head):
        t = head[i]
        if t == "<" and i > 0 and IDENTIFIER.fullmatch(head[i - 1]) and first:
            angle += 1
        elif t == ">" and angle > 0:
            angle -= 1
        elif t == "(" and i > 0 and head[i - 1] in PARENTHESISED_SPECIFIERS:
            i = skip_group(head, i)
            continue
        elif angle == 0 and t in ("(", "=", "{", "[", ",", ";", ":") or i == len(head) - 1 and t not in ("*", "&"):
            end = i if t in ("(", "=", "{", "[", ",", ";", ":") else i + 1
            name = head[end - 1] if end > 0 else ""
            qualified = end > 1 and head[end - 2] == "::"
            if (IDENTIFIER.fullmatch(name) and name not in WORDS_THAT_ARE_NO_NAMES and not qualified
                    and "operator" not in head[:end]):
                names.append(name)
            if t == "(" and first:
                # A function (or an object initialised by parentheses): no
                # other declarator follows in a definition.
                return names
            first = False
            # On to the next declarator, past the initialiser.
            while i < len(head) and head[i] != ",":
                if head[i] in ("(", "[", "{"):
                    i = skip_group(head, i)
                else:
                    i += 1
            i += 1
            continue
        i += 1
    return names


def enumerators(body):
    """The enumerators of an enumeration's body tokens (inside the braces)."""
    names = []
    expect = True
    i = 0
    while i < len(body):
        t = body[i]
        if t in ("(", "[", "{"):
            i = skip_group(body, i)
            continue
        if expect and IDENTIFIER.fullmatch(t):
            names.append(t)
            expect = False
        elif t == ",":
            expect = True
        i += 1
    return names


def internal_names(text):
    """Every name the file gives internal linkage at namespace scope."""
    tokens = tokens_of(text)
    names = set()
    position = read_scope(tokens, 0, False, names)
    if position < len(tokens):
        raise UnreadableFile("a '}' closes more than was opened")
    return names


def read_scope(tokens, i, internal, names):
    """Reads the declarations of a namespace scope from tokens[i] to its
    closing brace (or the end); returns the index after that brace."""
    while i < len(tokens):
        if tokens[i] == "}":
            return i + 1
        start = i
        # A macro's use at namespace scope, as in NAME(...) without ';'.
        if (re.fullmatch(r"[A-Z][A-Z0-9_]+", tokens[i]) and i + 1 < len(tokens) and tokens[i + 1] == "("
                and (i == 0 or tokens[i - 1] in (";", "}", ")"))):
            i = skip_group(tokens, i + 1)
            if i < len(tokens) and tokens[i] == ";":
                i += 1
            continue
        while i < len(tokens) and tokens[i] not in (";", "{", "}"):
            if tokens[i] in ("(", "["):
                i = skip_group(tokens, i)
                continue
            i += 1
        head = tokens[start:i]
        if i >= len(tokens) or tokens[i] == "}":
            if head:
                raise UnreadableFile("a declaration runs into the end of its scope")
            continue
        if tokens[i] == ";":
            declare(head + [";"], internal, names)
            i += 1
            continue
        # A brace at namespace scope.
        plain = [t for t in head if t != "inline"]
        if plain[:1] == ["namespace"]:
            anonymous = len(plain) == 1
            i = read_scope(tokens, i + 1, internal or anonymous, names)
            continue
        if head[:2] == ["extern", "STRING"]:
            i = read_scope(tokens, i + 1, internal, names)
            continue
        body_start = i
        i = skip_group(tokens, i)
        body = tokens[body_start + 1:i - 1]
        stripped = without_template_heads(head)
        kinds = [t for t in stripped if t not in SPECIFIERS]
        if kinds and kinds[0] in CLASS_KEYS and "=" not in top_level(stripped):
            # A type's definition, with perhaps variables after its body. A
            # type a source file defines outside an anonymous namespace is
            # the file's own as much (another of its name in the batch is a
            # redefinition), unless it is a member defined out of its class.
            key = kinds[0]
            rest = without_template_heads(kinds[1:])
            if key == "enum" and rest[:1] in (["class"], ["struct"]):
                rest = rest[1:]
            elif key == "enum":
                names.update(enumerators(body))
            if rest and IDENTIFIER.fullmatch(rest[0]) and rest[1:2] != ["::"] and rest[0] != "final":
                names.add(rest[0])
            tail_start = i
            while i < len(tokens) and tokens[i] != ";":
                i = skip_group(tokens, i) if tokens[i] in ("(", "[", "{") else i + 1
            tail = tokens[tail_start:i]
            if tail and (internal or "static" in head or "const" in head or "constexpr" in head):
                names.update(declarator_names(tail + [";"]))
            i += 1
            continue
        if "=" in top_level(head) or (head and IDENTIFIER.fullmatch(head[-1]) and "(" not in head
                           and head[-1] not in ("const", "override", "final", "noexcept")):
            # A variable initialised by braces: the statement goes on to ';'.
            while i < len(tokens) and tokens[i] != ";":
                i = skip_group(tokens, i) if tokens[i] in ("(", "[", "{") else i + 1
            declare(head + [";"], internal, names)
            i += 1
            continue
        # A function's body.
        declare(head + [";"], internal, names)
    return i


def declare(statement, internal, names):
    """Adds the names a namespace-scope declaration gives internal linkage."""
    stripped = without_template_heads(statement)
    if stripped[:1] == ["using"] and len(stripped) > 3 and stripped[2] == "=":
        if internal:
            names.add(stripped[1])  # an alias
        return
    if not stripped or stripped[0] in NO_NAME_STARTS or stripped[0] == "template":
        return
    if stripped[0] == "typedef":
        # The last word before ';', or the one after '(*' for a pointer to
        # a function.
        if "(" in stripped and "*" in stripped:
            at = stripped.index("*")
            candidates = [stripped[at + 1]]
        else:
            candidates = [t for t in stripped[:-1] if IDENTIFIER.fullmatch(t)][-1:]
        if internal:
            names.update(c for c in candidates if IDENTIFIER.fullmatch(c))
        return
    kinds = [t for t in stripped if t not in SPECIFIERS]
    if kinds and kinds[0] in CLASS_KEYS and stripped[-1] == ";" and len(kinds) <= 3:
        return  # a type's forward declaration
    leading = stripped[:next((k for k, t in enumerate(stripped) if t not in SPECIFIERS), len(stripped))]
    if "extern" in leading:
        return
    declared = declarator_names(stripped)
    if not declared:
        return
    if internal or "static" in leading:
        names.update(declared)
        return
    # A const object at namespace scope has internal linkage (a pointer to
    # const has not, nor a function that returns a const value, nor an
    # inline variable).
    at = stripped.index(declared[0])
    before_name = stripped[:at]
    function = stripped[at + 1:at + 2] == ["("]
    if not function and "inline" not in leading and (
            "constexpr" in before_name or "const" in before_name[-2:] or
            before_name[:1] == ["const"] and "*" not in before_name):
        names.update(declared)


def library_of(path):
    """The library a file of src/ is built into: one per top folder, except
    the widget layer of the translation system (a library of its own) and the
    templates (built into the engine with the font folders)."""
    parts = path.split("/")
    if parts[:2] == ["translation", "qt"]:
        return "translation/qt"
    if parts[0] == "templates":
        return "font"
    return parts[0] if len(parts) > 1 else "main"


def main(arguments):
    listing = "--list" in arguments
    source_dir = [a for a in arguments if a != "--list"][0]
    problems = []
    owners = collections.defaultdict(lambda: collections.defaultdict(list))
    count = 0
    for folder, _, files in os.walk(source_dir):
        for file in sorted(files):
            if not file.endswith(".cpp"):
                continue
            count += 1
            path = os.path.join(folder, file)
            name = os.path.relpath(path, source_dir)
            with open(path, encoding="utf-8", errors="replace") as stream:
                text = stream.read()
            lines = text.splitlines()
            if any(USING.match(line) for line in lines):
                problems.append(f"{name}: a using-directive at file scope")
            undefined = {m.group(1) for m in map(UNDEF.match, lines) if m}
            for macro in sorted({m.group(1) for m in map(DEFINE.match, lines) if m} - undefined):
                problems.append(f"{name}: the macro {macro} stays defined after the file")
            try:
                helpers = internal_names(text)
            except UnreadableFile as error:
                problems.append(f"{name}: cannot follow its declarations ({error})")
                continue
            if listing:
                print(f"{name}: " + " ".join(sorted(helpers)))
            for helper in helpers:
                owners[library_of(name)][helper].append(name)
    for library in sorted(owners):
        for helper, files in sorted(owners[library].items()):
            if len(files) > 1:
                problems.append(f"{helper}: a file-local name in {len(files)} files of {library}/: "
                                + ", ".join(sorted(files)))
    if listing:
        return 0
    if problems:
        print("Names that can meet in a unity batch:\n  " + "\n  ".join(problems))
        return 1
    print(f"{count} source files leak no names")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
