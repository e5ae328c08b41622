# The help compiler on small projects, each written here: a sound one must
# compile, and each faulty one must be refused with its own reason (a topic
# outside the project, a context number without a topic, ...), never packed.
set(dir ${WORK_DIR}/help_compiler_cases)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir}/project)
file(COPY ${CASE_DIR}/topic.html DESTINATION ${dir}/project)
file(WRITE ${dir}/outside.html "<html><body>outside</body></html>")
file(CREATE_LINK ${dir}/outside.html ${dir}/project/leaves.html SYMBOLIC)
file(CREATE_LINK ${dir}/project/topic.html ${dir}/project/stays.html SYMBOLIC)
file(MAKE_DIRECTORY ${dir}/project/folder ${dir}/project/folder.hhp)

function(check name files alias map expected)
  file(WRITE ${dir}/project/${name}.hhp
    "[OPTIONS]\nDefault topic=topic.html\n[FILES]\n${files}\n[ALIAS]\n${alias}\n[MAP]\n${map}\n")
  execute_process(COMMAND ${COMPILER} ${dir}/project/${name}.hhp ${dir}/${name}.chm
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/${name}.chm)
      message(FATAL_ERROR "${name}: a sound project was refused: ${err}")
    endif()
  elseif(rc EQUAL 0 OR EXISTS ${dir}/${name}.chm OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "${name}: expected refusal matching '${expected}', got rc=${rc}: ${err}")
  endif()
endfunction()

check(sound "topic.html" "IDH_T=topic.html" "#define IDH_T 7" "ok")
check(climbs_out "../outside.html" "" "" "is not usable")
check(absolute_topic "/etc/hostname" "" "" "is an absolute path")
check(link_leaving_project "leaves.html" "" "" "leads outside the project folder")
check(link_inside_project "topic.html\nstays.html" "" "" "ok")
check(folder_as_topic "folder" "" "" "folder is not a regular file")
check(missing_topic "none.html" "" "" "cannot read .*none.html")
check(alias_to_unlisted "topic.html" "IDH_T=other.html" "#define IDH_T 7" "not among the files")
check(number_without_alias "topic.html" "" "#define IDH_T 7" "has no \\[ALIAS\\] entry")
check(alias_without_number "topic.html" "IDH_T=topic.html" "" "has no number in \\[MAP\\]")
check(number_twice "topic.html" "IDH_A=topic.html\nIDH_B=topic.html" "#define IDH_A 7\n#define IDH_B 7" "mapped twice")

# A folder given as the project is refused, not read as an empty project.
execute_process(COMMAND ${COMPILER} ${dir}/project/folder.hhp ${dir}/folder_project.chm
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${dir}/folder_project.chm OR NOT err MATCHES "is not a regular file")
  message(FATAL_ERROR "folder as project: expected refusal, got rc=${rc}: ${err}")
endif()

# A write that fails (the output's name is taken by a folder) is an error
# and leaves no partial file behind.
file(MAKE_DIRECTORY ${dir}/taken.chm/inside)
execute_process(COMMAND ${COMPILER} ${dir}/project/sound.hhp ${dir}/taken.chm
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${dir}/taken.chm.part OR err STREQUAL "")
  message(FATAL_ERROR "failed write: expected an error and no .part file, got rc=${rc}: ${err}")
endif()
